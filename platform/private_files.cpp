#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;

} // namespace

bool makePrivateDirectory(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        // Created with the final mode, so it is never open to others even briefly.
        if (::mkdir(QFile::encodeName(path).constData(), kPrivateDirectoryMode) != 0 &&
            errno != EEXIST)
            return false;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::chmod(QFile::encodeName(path).constData(), kPrivateDirectoryMode);
    return true;
}

bool syncDirectory(const QString& directory) {
    const int fd =
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, int mode) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file takes the mode before it holds any content.
    if (::fchmod(file.handle(), static_cast<mode_t>(mode)) != 0) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // commit() syncs the data before the rename; the rename itself is synced
    // through the directory.
    if (!file.commit())
        return false;
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}
