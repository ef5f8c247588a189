#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// Access mask every caller passes; kept for the shape of the calls.
inline constexpr quint32 KEY_ALL_ACCESS = 0xF003F;

// The program's key and the per-user autostart key.
inline const QString kProgramKey = QStringLiteral("Software\\Brenholt\\Halvecor");
inline const QString kAutostartKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// A short-lived handle on the per-user settings. Every handler creates one,
// opens a key, reads or writes a few values and lets it go; nothing is cached.
// The program key lives in one typed settings file under the XDG config
// directory; the autostart key's value "Halvecor" is the XDG autostart entry.
// Failures throw ERegistryException with the messages the windows show.
//
// A settings file that is not one (cut short, not JSON, another shape) is
// moved aside beside itself and reported once, with ESettingsFileError naming
// both files, by the OpenKey that meets it (or by a later call, should the
// file go bad while the key is open). The key is open all the same, and empty:
// readers fall back to their defaults and the next write starts a new file.
//
// DeleteValue answers false when the value was not there; a value that is
// there but cannot be removed throws ERegistryException rather than passing
// for one that was never there.
class SettingsStore {
public:
    explicit SettingsStore(quint32 access = KEY_ALL_ACCESS);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();

    bool ValueExists(const QString& name) const;
    bool ReadBool(const QString& name) const;
    qint32 ReadInteger(const QString& name) const;
    QString ReadString(const QString& name) const;
    QString ReadProtectedString(const QString& name) const;

    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteString(const QString& name, const QString& value);
    void WriteProtectedString(const QString& name, const QString& value);
    bool DeleteValue(const QString& name);

    // Looks at the settings file once as the program starts, before any window
    // reads it: a damaged file is moved aside and reported here (throws
    // ESettingsFileError), so that one box tells the user and every handler
    // after it finds an empty key and goes on with its defaults.
    static void checkSettingsFile();

private:
    class Key;
    quint32 m_access;
    std::unique_ptr<Key> m_key;
};
