/*
 * Keeps the key as a file of exactly the key's size. load() opens it without following symlinks,
 * checks that it is a regular file of that size and reads it whole. obtain() loads first and
 * creates a file only when nothing at all sits at the path; it then reads the key back and keeps
 * the system's reason for any failure.
 */
#include "platform/secret_key_store_file.h"

#include "platform/private_files.h"
#include "platform/sodium_ready.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readExactly(int fd, unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the key was complete; that and any other error fail the
        // read.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

FileSecretKeyStore::FileSecretKeyStore(QString path)
    : m_path(std::move(path)) {}

// Empty when Qt finds no data location, and load() and obtain() then give nothing.
QString FileSecretKeyStore::defaultPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Halvecor/seal.key");
}

std::optional<SecretKey> FileSecretKeyStore::load() {
    if (m_path.isEmpty())
        return std::nullopt;
    // O_NOFOLLOW makes a symlink at the path fail the open, so load() gives nothing for it.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    SecretKey key;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    st.st_size == static_cast<off_t>(SecretKey::size()) &&
                    readExactly(fd, key.data(), SecretKey::size());
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return key;
}

std::optional<SecretKey> FileSecretKeyStore::obtain() {
    m_failure.clear();
    if (auto key = load())
        return key;
    // A key file that is there but unreadable is left alone: replacing it
    // would make every password sealed with it unreadable for good.
    struct stat st {};
    // lstat looks at a symlink itself, so even a dangling link counts as there.
    if (m_path.isEmpty() || ::lstat(QFile::encodeName(m_path).constData(), &st) == 0)
        return std::nullopt;
    if (!create())
        return std::nullopt;
    // Read back rather than returning the key just made: when another process won the race, its
    // key is the one on disk.
    return load();
}

bool FileSecretKeyStore::create() {
    if (!ensureSodiumReady())
        return false;
    const QString directory = QFileInfo(m_path).absolutePath();
    if (!makePrivateDirectory(directory)) {
        m_failure = FileWrite::failed(errno).reason;
        return false;
    }
    // Never replaces a key already there: when two processes race, the first
    // key wins and both read it back.
    const SecretKey key = SecretKey::random();
    const FileWrite written = createFileOnce(
        m_path, QByteArrayView(reinterpret_cast<const char*>(key.data()), SecretKey::size()));
    m_failure = written.reason;
    return written.ok;
}
