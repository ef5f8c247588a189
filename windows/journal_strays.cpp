/*
 * Deletes leftover copies that sit beside a journal file. removeStraySaves lists the journal's
 * folder and keeps names made of the journal's name, a dot and six letters or digits, examining no
 * more than sixteen of them. A file is deleted only when it is a regular file of the effective
 * user with one link, larger than the given bytes and ending with exactly those bytes.
 */
#include "windows/journal_strays.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A shared folder may hold many files; only this many candidates are looked at.
constexpr int kMaxCandidates = 16;

bool endsWith(int fd, off_t size, QByteArrayView tail) {
    QByteArray bytes(tail.size(), Qt::Uninitialized);
    qsizetype done = 0;
    // Example: a 100-byte file and a 40-byte tail are compared at offsets 60 to 99. pread loops
    // over short reads, and a read error or an early end counts as no match.
    const off_t start = size - tail.size();
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), start + done);
        if (n <= 0)
            return false;
        done += n;
    }
    return QByteArrayView(bytes) == tail;
}

// The journal's name, a dot and six letters or digits.
bool isTemporaryName(QByteArrayView name, QByteArrayView prefix) {
    // For the journal "log.txt" the prefix is "log.txt.", so only 14-byte names such as
    // "log.txt.a1B2c3" pass.
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool isStraySave(const QString& path, QByteArrayView current) {
    // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size must be strictly larger, so a file holding exactly the current bytes is kept.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      st.st_nlink == 1 && st.st_size > off_t(current.size()) &&
                      endsWith(fd, st.st_size, current);
    ::close(fd);
    return ours;
}

} // namespace

void removeStraySaves(const QString& journalPath, QByteArrayView current) {
    if (current.isEmpty())
        return;
    const QFileInfo journal(journalPath);
    const QByteArray folder = QFile::encodeName(journal.absolutePath());
    const QByteArray prefix = QFile::encodeName(journal.fileName()) + '.';
    // Read straight from the folder: it is listed on every signal, and a
    // shared one may hold thousands of names.
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    int looked = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!isTemporaryName(name, prefix))
            continue;
        // Only matching names are counted, and the seventeenth match ends the scan.
        if (++looked > kMaxCandidates)
            break;
        const QString path = QFile::decodeName(folder + '/' + name.toByteArray());
        if (isStraySave(path, current))
            QFile::remove(path);
    }
    ::closedir(dir);
}
