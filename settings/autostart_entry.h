#pragma once

#include <QString>

#include <optional>

// The per-user autostart entry "Halvecor": an XDG autostart desktop entry,
// $XDG_CONFIG_HOME/autostart/Halvecor.desktop. It is there exactly while the
// program is to start at logon.
class AutostartEntry {
public:
    explicit AutostartEntry(QString path);

    static QString defaultPath();

    const QString& path() const { return m_path; }
    bool exists() const;

    // The program the entry starts, unquoted; nothing when the file cannot be read.
    std::optional<QString> program() const;

    // Writes the entry to start the program; false when it cannot be written.
    bool write(const QString& program) const;

    enum class Removal { Removed, Absent, Failed };
    Removal remove() const;

private:
    QString m_path;
};
