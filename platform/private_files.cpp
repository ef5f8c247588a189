#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reason a file device gave, or the system's own where it gave none.
FileWrite failedOn(QFileDevice& file, int error, FileWrite::Step step) {
    const QString reason = file.errorString();
    if (error != 0 && (reason.isEmpty() || reason == QLatin1String("Unknown error")))
        return FileWrite::failed(error, step);
    return FileWrite::failed(reason, step);
}

FileWrite cancelled(QSaveFile& file, int error, FileWrite::Step step) {
    FileWrite failure = failedOn(file, error, step);
    file.cancelWriting();
    return failure;
}

// A symlink or another user's file where only our own may be. Nothing when
// the path is free or holds our own file.
std::optional<FileWrite> foreignFileAt(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(FileWrite::failed(errno));
    if (S_ISLNK(st.st_mode))
        return FileWrite::failed(QStringLiteral("The file is a symbolic link"));
    if (st.st_uid != ::geteuid())
        return FileWrite::failed(QStringLiteral("The file belongs to another user"));
    return std::nullopt;
}

bool mayNotWriteDirectory(const QString& directory) {
    return ::access(QFile::encodeName(directory).constData(), W_OK | X_OK) != 0 &&
           (errno == EACCES || errno == EPERM);
}

bool writeAllAt(int fd, QByteArrayView bytes, off_t offset) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(left), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
        offset += n;
    }
    return true;
}

// The file itself rewritten: not atomic, so only where nothing else can be
// done. Room for the new content is claimed first, so a full disk fails
// before a byte of the old content changes.
FileWrite overwriteInPlace(const QByteArray& path, std::initializer_list<QByteArrayView> parts,
                           const ReplaceOptions& options) {
    const int fd = ::open(path.constData(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY | (options.onlyOwnFile ? O_NOFOLLOW : 0));
    if (fd < 0)
        return FileWrite::failed(errno);
    const auto fail = [fd](int error) {
        ::close(fd);
        return FileWrite::failed(error, FileWrite::Step::Write);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileWrite::failed(QStringLiteral("Not a regular file"));
    }
    if (options.onlyOwnFile && st.st_uid != ::geteuid()) {
        ::close(fd);
        return FileWrite::failed(QStringLiteral("The file belongs to another user"));
    }
    off_t total = 0;
    for (const QByteArrayView part : parts)
        total += part.size();
    if (total > 0 && ::fallocate(fd, 0, 0, total) != 0 && errno != EOPNOTSUPP)
        return fail(errno);
    off_t offset = 0;
    for (const QByteArrayView part : parts) {
        if (!writeAllAt(fd, part, offset))
            return fail(errno);
        offset += part.size();
    }
    if (::ftruncate(fd, total) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return FileWrite::failed(errno, FileWrite::Step::Write);
    return FileWrite::done();
}

} // namespace

FileWrite FileWrite::failed(int error, Step step) {
    return failed(systemReason(error), step);
}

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

FileWrite replaceFileAtomically(const QString& path, std::initializer_list<QByteArrayView> parts,
                                const ReplaceOptions& options) {
    const QByteArray native = QFile::encodeName(path);
    if (options.onlyOwnFile) {
        if (auto refused = foreignFileAt(native))
            return *refused;
    }
    struct stat old {};
    const bool hadOld = ::stat(native.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        if (options.overwriteInPlace && hadOld &&
            mayNotWriteDirectory(QFileInfo(path).absolutePath()))
            return overwriteInPlace(native, parts, options);
        return failedOn(file, error, FileWrite::Step::Create);
    }
    // Looked at again now that the temporary file is made: the save must not
    // have followed a link planted meanwhile.
    if (options.onlyOwnFile) {
        if (auto refused = foreignFileAt(native)) {
            file.cancelWriting();
            return *refused;
        }
    }
    const int fd = file.handle();
    if (options.keepOwner && hadOld && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid); // the group alone, where we are in it
    // The temporary file takes its mode before it holds any content (and again
    // after a change of owner, which may clear some bits).
    const mode_t mode = options.mode ? static_cast<mode_t>(*options.mode)
                                     : (hadOld ? old.st_mode & 07777 : mode_t(-1));
    if (mode != mode_t(-1) && ::fchmod(fd, mode) != 0) {
        const int error = errno;
        file.cancelWriting();
        return FileWrite::failed(error);
    }
    for (const QByteArrayView part : parts) {
        if (file.write(part.data(), part.size()) != part.size())
            return cancelled(file, errno, FileWrite::Step::Write);
    }
    // commit() would rename the file over the old one even when its own final
    // flush fails, so everything is on disk and checked before it is called.
    if (!file.flush())
        return cancelled(file, errno, FileWrite::Step::Write);
    if (::fsync(fd) != 0) {
        const int error = errno;
        file.cancelWriting();
        return FileWrite::failed(error, FileWrite::Step::Write);
    }
    if (!file.commit())
        return failedOn(file, errno, FileWrite::Step::Write);
    syncDirectory(QFileInfo(path).absolutePath());
    return FileWrite::done();
}

FileWrite replaceFileAtomically(const QString& path, const QByteArray& bytes, int mode) {
    ReplaceOptions options;
    options.mode = mode;
    return replaceFileAtomically(path, {QByteArrayView(bytes)}, options);
}

FileWrite createFileOnce(const QString& path, QByteArrayView bytes) {
    const QFileInfo info(path);
    const QString directory = info.absolutePath();
    QByteArray temporary = QFile::encodeName(directory + QStringLiteral("/.") + info.fileName() +
                                             QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return FileWrite::failed(errno);
    int error = 0;
    if (!writeAllAt(fd, bytes, 0) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // link() never replaces: when two processes race, the first file wins.
    if (error == 0 && ::link(temporary.constData(), QFile::encodeName(path).constData()) != 0 &&
        errno != EEXIST)
        error = errno;
    ::unlink(temporary.constData());
    syncDirectory(directory);
    return error == 0 ? FileWrite::done() : FileWrite::failed(error);
}
