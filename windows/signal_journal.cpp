#include "windows/signal_journal.h"

#include "app/errors.h"
#include "platform/private_files.h"
#include "windows/journal_strays.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kCodePage[] = "windows-1251";
constexpr QByteArrayView kLineBreak("\r\n");

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

EFileError openError(const QString& path, const QString& reason) {
    return EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

EFileError createError(const QString& path, const QString& reason) {
    return EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
}

EFileError writeError(const QString& path, const QString& reason) {
    return EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
}

qsizetype codePointLength(QStringView text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

// Windows-1251 with '?' for what it cannot hold. The converter marks such
// characters with its substitute byte SUB, a control character (and an end of
// file to some readers). The code page has one byte per character, so the
// marks are found by walking text and bytes side by side.
QByteArray toCodePage(QStringView text) {
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;

    qsizetype codePoints = 0;
    for (qsizetype i = 0; i < text.size(); i += codePointLength(text, i))
        ++codePoints;
    if (codePoints == bytes.size()) {
        constexpr char substitute = '\x1A';
        qsizetype at = 0;
        for (qsizetype i = 0; i < text.size(); i += codePointLength(text, i), ++at) {
            if (bytes[at] == substitute && text[i].unicode() != substitute)
                bytes[at] = '?';
        }
        return bytes;
    }

    // Not one byte per character after all: convert character by character.
    bytes.clear();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = codePointLength(text, i);
        encoder.resetState();
        const QByteArray one = encoder.encode(text.sliced(i, length));
        bytes += encoder.hasError() ? QByteArray("?") : one;
        i += length;
    }
    return bytes;
}

// The encoding a leading byte-order mark names, and the mark's length.
struct ByteOrderMark {
    QStringConverter::Encoding encoding;
    qsizetype length;
};

std::optional<ByteOrderMark> byteOrderMark(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return ByteOrderMark{QStringConverter::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return ByteOrderMark{QStringConverter::Utf16LE, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return ByteOrderMark{QStringConverter::Utf16BE, 2};
    return std::nullopt;
}

qsizetype countOf(QByteArrayView text, char c,
                  bool (*accept)(const char* at, QByteArrayView text)) {
    qsizetype count = 0;
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, c, end - p)));
         ++p, ++count) {
        if (!accept(p, text))
            return -1;
    }
    return count;
}

// True when every line break is CR LF and the text is empty or ends with one,
// so the bytes can be written back as they are.
bool hasCanonicalBreaks(QByteArrayView text) {
    if (!text.isEmpty() && !text.endsWith(kLineBreak))
        return false;
    // Every CR is followed by an LF, and there are no more LFs than those.
    const qsizetype pairs = countOf(text, '\r', [](const char* at, QByteArrayView all) {
        return at + 1 < all.data() + all.size() && at[1] == '\n';
    });
    return pairs >= 0 &&
           countOf(text, '\n', [](const char*, QByteArrayView) { return true; }) == pairs;
}

const char* find(const char* from, const char* end, char c) {
    const void* found = std::memchr(from, c, end - from);
    return found ? static_cast<const char*>(found) : end;
}

// The text with every CR LF, lone CR and lone LF written as CR LF; with
// endLastLine, a last line without a break gains one. In the code page (as in
// the 8-bit text it came from) CR and LF are single bytes, so this works on
// the encoded form.
QByteArray withCrLf(QByteArrayView text, bool endLastLine) {
    // Each break grows by one byte at most.
    QByteArray out(text.size() * 2 + kLineBreak.size(), Qt::Uninitialized);
    char* to = out.data();
    const char* from = text.data();
    const char* const end = from + text.size();
    const char* cr = find(from, end, '\r');
    const char* lf = find(from, end, '\n');
    while (from < end) {
        if (cr < from)
            cr = find(from, end, '\r');
        if (lf < from)
            lf = find(from, end, '\n');
        const char* const brk = std::min(cr, lf);
        to = std::copy(from, brk, to);
        if (brk == end) {
            if (endLastLine)
                to = std::copy(kLineBreak.begin(), kLineBreak.end(), to);
            break;
        }
        to = std::copy(kLineBreak.begin(), kLineBreak.end(), to);
        from = brk + (brk == cr && brk + 1 == lf ? 2 : 1);
    }
    out.truncate(to - out.data());
    return out;
}

// The old content as lines, each ended with CR LF, in the code page.
QByteArray oldLines(QByteArray raw) {
    if (const auto mark = byteOrderMark(raw)) {
        QStringDecoder decoder(mark->encoding, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(raw).sliced(mark->length));
        raw = toCodePage(text);
    }
    // Windows-1251 gives every byte a character that encodes back to the same
    // byte, so 8-bit content is kept as it is; only its line breaks are redone.
    if (hasCanonicalBreaks(raw))
        return raw;
    return withCrLf(raw, true);
}

// A folder anyone may write to: what lies there may have been put there by
// someone else.
bool inSharedFolder(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0 &&
           (st.st_mode & S_IWOTH) != 0;
}

QByteArray readJournal(const QString& path, bool onlyOwnFile) {
    QFile file(path);
    bool opened = false;
    if (onlyOwnFile) {
        // Neither a link nor another user's file is read through.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            throw openError(path, systemReason(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
            ::close(fd);
            throw openError(path, QStringLiteral("The file belongs to another user"));
        }
        opened = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        if (!opened)
            ::close(fd);
    } else {
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        throw openError(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return bytes;
}

void writeJournal(const QString& path, QByteArrayView head, QByteArrayView tail, bool onlyOwnFile) {
    const QFileInfo existing(path);
    if (existing.isDir())
        throw createError(path, systemReason(EISDIR));
    // A device, pipe or socket would be replaced by a regular file.
    if (existing.exists() && !existing.isFile())
        throw createError(path, QStringLiteral("Not a regular file"));
    // Written beside the journal and renamed over it: a crash or a full disk
    // midway leaves the old journal whole. The file keeps its owner, group
    // and permissions where we may set them.
    ReplaceOptions options;
    options.mode = std::nullopt;
    options.keepOwner = true;
    options.overwriteInPlace = true; // a journal in a folder we may not write
    options.onlyOwnFile = onlyOwnFile;
    const FileWrite written = replaceFileAtomically(path, {head, tail}, options);
    if (!written) {
        throw written.step == FileWrite::Step::Create ? createError(path, written.reason)
                                                      : writeError(path, written.reason);
    }
}

} // namespace

void prependToJournal(const QString& path, const QString& entry) {
    if (path.isEmpty())
        throw createError(path, QStringLiteral("The file name is empty"));

    const bool shared = inSharedFolder(path);
    QByteArray old;
    if (QFileInfo(path).isFile()) {
        const QByteArray raw = readJournal(path, shared);
        removeStraySaves(path, raw);
        old = oldLines(raw);
    }

    // The entry is one item of the list of lines: whatever breaks it holds,
    // one more follows it.
    QByteArray head = withCrLf(toCodePage(entry), false);
    head.append(kLineBreak);

    writeJournal(path, head, old, shared);
}

QString temporaryLogPath() {
    const QString fileName = QStringLiteral("messages.log");
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty()) {
        const QString path = QDir(temp).filePath(fileName);
        // In a shared folder, a link or a file someone else put there is
        // never written through: the private location is used instead.
        struct stat st {};
        if (!inSharedFolder(path) || ::lstat(QFile::encodeName(path).constData(), &st) != 0 ||
            (!S_ISLNK(st.st_mode) && st.st_uid == ::geteuid()))
            return path;
    }

    // The user's own cache directory, private to the user.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString dir = cache + QStringLiteral("/Halvecor");
    if (!QFileInfo(dir).isDir()) {
        QDir().mkpath(cache);
        QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir + QLatin1Char('/') + fileName;
}
