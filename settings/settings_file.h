#pragma once

#include "platform/private_files.h"
#include "settings/stored_value.h"

#include <QString>

#include <functional>
#include <optional>

// The program key's values in one typed JSON file, settings.json, in a
// private directory of the user's config directory. Every read goes to the
// file; every change is made under a lock between processes on a fresh read
// of the file and written back atomically, so two running copies never lose
// each other's writes.
//
// A file that is not a settings file is never emptied or overwritten: it is
// moved aside beside itself (settings.json.corrupt-<time>) and the call that
// met it throws ESettingsFileError naming both files. After that the key is
// empty and the next write starts a fresh file.
class SettingsFile {
public:
    // directory: the directory that holds settings.json.
    explicit SettingsFile(QString directory);

    // $XDG_CONFIG_HOME/Halvecor, built from the generic config location so
    // that it does not depend on the application's name being set.
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }
    QString path() const;

    // Whether the directory exists (the key exists).
    bool directoryExists() const;
    // Creates the directory, 0700; false when it cannot be.
    bool createDirectory() const;

    // The stored values: empty when there is no file yet, nothing when the
    // file cannot be read.
    std::optional<StoredValues> read() const;

    // Applies a change to the values as they are on disk now and writes them
    // back; the change returns false when there is nothing to write. Fails
    // (with the system's reason where a write failed) when the file cannot be
    // read, locked or written; the file then keeps its content.
    FileWrite update(const std::function<bool(StoredValues&)>& change);

private:
    struct Content {
        enum State { Missing, Unreadable, Present } state;
        QByteArray bytes;
    };

    QString lockPath() const;
    Content readContent() const;
    [[noreturn]] void moveAside() const;

    QString m_directory;
};
