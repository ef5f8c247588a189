/*
 * Restricts the files and folders of the service's local data to its owner. Both functions skip
 * paths that are empty or contain "://", which cannot name a file here. makePrivateFolderFor
 * creates a missing folder chain before a file is written, and makeDatabasePrivate tightens the
 * modes of a database file and its companions.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <sys/stat.h>

namespace {

bool isLocalPath(const QString& file) {
    return !file.isEmpty() && !file.contains(QStringLiteral("://"));
}

} // namespace

void makePrivateFolderFor(const QString& file) {
    if (!isLocalPath(file))
        return;
    const QString folder = QFileInfo(file).absolutePath();
    // An existing folder is left as it is, permissions included.
    if (QFileInfo::exists(folder))
        return;
    // mkpath creates every missing level, but only the last folder is then set to 0700.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void makeDatabasePrivate(const QString& file) {
    if (!isLocalPath(file))
        return;
    // The empty suffix stands for the database file itself.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray path = QFile::encodeName(file + suffix);
        struct stat status {};
        // Only existing regular files with some group or other bit are changed; the mask keeps the
        // owner bits and clears every other bit, so a missing companion file is simply skipped.
        if (::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            (status.st_mode & 077) != 0)
            ::chmod(path.constData(), status.st_mode & 0700);
    }
}
