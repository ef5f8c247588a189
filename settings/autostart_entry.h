#pragma once

#include "platform/private_files.h"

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

    // Writes the entry to start the program; fails, with the system's reason
    // where there is one, when it cannot be written.
    [[nodiscard]] FileWrite write(const QString& program) const;

    enum class Removal { Removed, Absent, Failed };
    Removal remove() const;

private:
    QString m_path;
};
