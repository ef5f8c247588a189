#include "windows/journal_strays.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A shared folder may hold many files; only this many candidates are looked at.
constexpr int kMaxCandidates = 16;

bool endsWith(int fd, off_t size, QByteArrayView tail) {
    QByteArray bytes(tail.size(), Qt::Uninitialized);
    qsizetype done = 0;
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

bool isStraySave(const QString& path, QByteArrayView current) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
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
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(journal.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir folder = journal.absoluteDir();
    int looked = 0;
    for (const QString& name :
         folder.entryList({journal.fileName() + QStringLiteral(".??????")},
                          QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!pattern.match(name).hasMatch())
            continue;
        if (++looked > kMaxCandidates)
            break;
        const QString path = folder.filePath(name);
        if (isStraySave(path, current))
            QFile::remove(path);
    }
}
