/*
 * Tests prependToJournal, which puts a new entry at the top of a journal file, and
 * temporaryLogPath. Entries are written in cp1251 with CR LF breaks. Rows check how the entry and
 * old content are converted: old text in other break styles, text after a UTF-8 or UTF-16 byte
 * order mark, and characters outside the code page. Old bytes without a mark are kept. Further
 * tests check that a link and its target's permissions survive the replacement, and that
 * directories, pipes, sockets, devices, read-only and unreadable files are refused with nothing
 * changed. A save killed midway must never leave the file cut short. main doubles as the writer
 * child that the kill test starts.
 */
#include "app/errors.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_environment.h"
#include "tests/support/unprivileged.h"
#include "windows/signal_journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Child mode: prepends "entry N" to the journal over and over, reporting each
// finished save on stdout, until it is killed.
constexpr char kWriterOption[] = "--journal-writer";

// Runs in the child process started by killedWhileSaving. PR_SET_PDEATHSIG has the kernel kill it
// if the test process dies, so a failed test leaves no writer running. Each number is printed and
// flushed only after its save returns, so the last number the parent reads is a lower bound on
// finished saves; the loop bound only caps a writer that is never killed.
int runJournalWriter(const char* path) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int n = 1; n <= 100000; ++n) {
        prependToJournal(QFile::decodeName(path), QStringLiteral("entry %1").arg(n));
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
    return 0;
}

// Expected journal bytes are given as hex so that the encoding of this source file cannot change
// them.
QByteArray cp1251(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Each QChar is one UTF-16 code unit and becomes two bytes, high byte or low byte first as asked,
// to build old journals that start with a UTF-16 byte order mark.
QByteArray utf16(const QString& text, QSysInfo::Endian order) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (order == QSysInfo::LittleEndian)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// The message of the error the call throws, or nothing when it throws none.
std::optional<QString> errorOf(const QString& path, const QString& entry) {
    try {
        prependToJournal(path, entry);
    } catch (const EFileError& e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

class TestSignalJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prepend_data();
    void prepend();
    void everyEightBitByteKept();
    void growsNewestFirst();
    void keepsLinkAndPermissions();
    void failure_data();
    void failure();
    void readOnlyFile();
    void unreadableFileNotSaved();
    void killedWhileSaving();
    void temporaryLog_data();
    void temporaryLog();
};

void TestSignalJournal::prepend_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray none;
    // With no file or an empty one, the journal becomes just the entry and a CR LF.
    QTest::newRow("no file") << false << none << "Buy" << QByteArray("Buy\r\n");
    QTest::newRow("empty file") << true << none << "Buy" << QByteArray("Buy\r\n");
    // An empty entry still gets its own line break, leaving an empty first line.
    QTest::newRow("empty entry") << true << QByteArray("a\r\n") << "" << QByteArray("\r\na\r\n");
    QTest::newRow("CR LF content")
        << true << QByteArray("a\r\nb\r\n") << "new" << QByteArray("new\r\na\r\nb\r\n");
    // Old content with lone CR or lone LF breaks is rewritten with CR LF, so the whole file ends
    // up in one break style.
    QTest::newRow("lone CR content")
        << true << QByteArray("a\rb\r") << "new" << QByteArray("new\r\na\r\nb\r\n");
    QTest::newRow("lone LF content")
        << true << QByteArray("a\nb\n") << "new" << QByteArray("new\r\na\r\nb\r\n");
    // Only CR followed by LF is a single break here: the lone LF, the second CR of CR CR and the
    // CR after LF each end an empty line. That gives a, blank, b, blank, c, blank, each ending in
    // CR LF.
    QTest::newRow("mixed breaks, blank lines") << true << QByteArray("a\r\n\nb\r\rc\n\r") << "new"
                                               << QByteArray("new\r\na\r\n\r\nb\r\n\r\nc\r\n\r\n");
    // A last line without a break gets one.
    QTest::newRow("last line without break")
        << true << QByteArray("a\r\nb") << "new" << QByteArray("new\r\na\r\nb\r\n");
    QTest::newRow("only blank lines")
        << true << QByteArray("\r\n\r\n") << "new" << QByteArray("new\r\n\r\n\r\n");
    // The entry's own trailing break is kept, so an empty line follows it before the old text.
    QTest::newRow("entry ending with a break") << true << QByteArray("old\r\n") << "new\r\n"
                                               << QByteArray("new\r\n\r\nold\r\n");
    QTest::newRow("multi-line entry") << true << QByteArray("old\r\n") << "line 1\r\nline 2"
                                      << QByteArray("line 1\r\nline 2\r\nold\r\n");
    // LF breaks inside the entry become CR LF as well, and the trailing one again leaves an empty
    // line.
    QTest::newRow("entry with LF breaks") << true << QByteArray("old\r\n") << "line 1\nline 2\n"
                                          << QByteArray("line 1\r\nline 2\r\n\r\nold\r\n");
    QTest::newRow("Cyrillic entry in cp1251") << true << cp1251("cff0eee4e0e6e00d0a") // "Продажа"
                                              << "Покупка EURUSD ёЁ №"
                                              << cp1251("cfeeeaf3efeae02045555255534420b8a820b90d0a"
                                                        "cff0eee4e0e6e00d0a");
    // Characters outside cp1251 become ?, one for each character even outside the BMP, as the
    // single ? for the emoji shows; € is inside the code page and is encoded.
    QTest::newRow("outside cp1251 replaced")
        << false << none << QString::fromUtf8("日本 \U0001F600 € x")
        << QByteArray("?? ? \x88 x\r\n");
    // A SUB character in the entry is written as it is, apart from the ? that replaces the
    // character after it.
    QTest::newRow("SUB kept beside a replacement")
        << false << none << QString::fromUtf8("\x1A漢") << QByteArray("\x1A?\r\n");
    // After a UTF-8 byte order mark, the old content is decoded as UTF-8 and written back in
    // cp1251 without the mark, with its breaks made CR LF.
    QTest::newRow("UTF-8 BOM") << true
                               << QByteArray("\xEF\xBB\xBF") + QString("Старый\nЁ€").toUtf8()
                               << "new"
                               << QByteArray("new\r\n\xD1\xF2\xE0\xF0\xFB\xE9\r\n\xA8\x88\r\n");
    // Old characters outside cp1251 become ? in the same way as in an entry.
    QTest::newRow("UTF-8 BOM, outside cp1251")
        << true << QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("漢字\r\n").toUtf8() << "new"
        << QByteArray("new\r\n??\r\n");
    // UTF-16 old content is converted the same way in either byte order; the BE row also has a
    // lone CR and a trailing LF to normalise.
    QTest::newRow("UTF-16LE BOM") << true
                                  << QByteArray("\xFF\xFE") +
                                         utf16("Старый\r\nb", QSysInfo::LittleEndian)
                                  << "new"
                                  << QByteArray("new\r\n\xD1\xF2\xE0\xF0\xFB\xE9\r\nb\r\n");
    QTest::newRow("UTF-16BE BOM") << true
                                  << QByteArray("\xFE\xFF") +
                                         utf16("Старый\rb\n", QSysInfo::BigEndian)
                                  << "new"
                                  << QByteArray("new\r\n\xD1\xF2\xE0\xF0\xFB\xE9\r\nb\r\n");
    // A byte order mark with no text after it leaves only the entry.
    QTest::newRow("UTF-8 BOM alone")
        << true << QByteArray("\xEF\xBB\xBF") << "new" << QByteArray("new\r\n");
}

void TestSignalJournal::prepend() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, old);
    QFETCH(QString, entry);
    QFETCH(QByteArray, expected);

    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.log"));
    if (exists)
        QVERIFY(writeAll(path, old));

    prependToJournal(path, entry);
    QCOMPARE(readAll(path), expected);
}

// Without a byte order mark, old bytes are kept exactly: every value except CR and LF, which would
// be taken as breaks, is put on one line and must come back unchanged below the new entry.
void TestSignalJournal::everyEightBitByteKept() {
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.log"));
    QByteArray old;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n')
            old.append(char(byte));
    }
    old.append("\r\n");
    QVERIFY(writeAll(path, old));

    prependToJournal(path, QStringLiteral("x"));
    QCOMPARE(readAll(path), QByteArray("x\r\n") + old);
}

// Each call puts its entry above the earlier ones, so the last call's entry comes first, and the
// CR LF inside the second entry stays a single break.
void TestSignalJournal::growsNewestFirst() {
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.log"));
    prependToJournal(path, QStringLiteral("первый"));
    prependToJournal(path, QStringLiteral("второй\r\nстрока"));
    prependToJournal(path, QStringLiteral("третий"));
    QCOMPARE(readAll(path), cp1251("f2f0e5f2e8e90d0a"
                                   "e2f2eef0eee90d0af1f2f0eeeae00d0a"
                                   "efe5f0e2fbe90d0a"));
}

// The journal is replaced, but a link to it stays a link and the file keeps
// the permissions the user gave it.
void TestSignalJournal::keepsLinkAndPermissions() {
    TestEnvironment env;
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("real"))));
    const QString target = env.path(QStringLiteral("real/journal.log"));
    const QString link = env.path(QStringLiteral("journal.log"));
    QVERIFY(writeAll(target, "old\r\n"));
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    // The caller names the link; the save must go through it to the target rather than replace the
    // link with a regular file.
    QVERIFY(QFile::link(target, link));

    prependToJournal(link, QStringLiteral("new"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target), QByteArray("new\r\nold\r\n"));
    // Only the permission bits in the mask are compared with those set before the save.
    QCOMPARE(QFileInfo(target).permissions() & 0x7077, permissions);
}

void TestSignalJournal::failure_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("messageStart");
    // failure fills %1 with the full path under its working directory.
    QTest::newRow("directory") << "dir"
                               << "Cannot create file \"%1\". ";
    QTest::newRow("missing directory") << "missing/journal.log"
                                       << "Cannot create file \"%1\". ";
    QTest::newRow("parent is a file") << "file.txt/journal.log"
                                      << "Cannot create file \"%1\". ";
    // Written through, a pipe would block the window until someone read it,
    // and a device would swallow the journal; replaced, they would be lost.
    QTest::newRow("pipe") << "pipe"
                          << "Cannot create file \"%1\". Not a regular file";
    QTest::newRow("socket") << "socket"
                            << "Cannot create file \"%1\". Not a regular file";
    // Only root may make a device node, and the test makes its own: a link to
    // a system device would be replaced by a faulty save.
    if (geteuid() == 0)
        QTest::newRow("device") << "device"
                                << "Cannot create file \"%1\". Not a regular file";
}

// Failures that stop root as well as anyone else; nothing is created or changed.
void TestSignalJournal::failure() {
    QFETCH(QString, relative);
    QFETCH(QString, messageStart);

    TestEnvironment env;
    const QString root = env.path(QStringLiteral("work"));
    // A directory with a file inside, a file used as a parent, a pipe and a socket share one
    // working directory, so every row can check afterwards that none of them changed, whatever
    // path it tried.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/dir")));
    QVERIFY(writeAll(root + QStringLiteral("/dir/inside"), "kept"));
    QVERIFY(writeAll(root + QStringLiteral("/file.txt"), "kept"));
    QVERIFY(mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0600) == 0);
    // QDir lists names sorted by name, and "device" sorts before "dir", so when it is made it goes
    // at the front.
    QStringList entries = {QStringLiteral("dir"), QStringLiteral("file.txt"),
                           QStringLiteral("pipe"), QStringLiteral("socket")};
    const QByteArray device = QFile::encodeName(root + QStringLiteral("/device"));
    if (geteuid() == 0) {
        // A node of the null device, private to the test.
        QVERIFY(mknod(device.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
        entries.insert(0, QStringLiteral("device"));
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(root + QStringLiteral("/socket"));
    QVERIFY(static_cast<size_t>(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // Someone reading the pipe, so that a write through it would not block
    // the test; what it reads shows whether anything went through.
    const int reader = ::open(QFile::encodeName(root + QStringLiteral("/pipe")).constData(),
                              O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const QString path = root + QLatin1Char('/') + relative;

    const std::optional<QString> message = errorOf(path, QStringLiteral("entry"));
    QVERIFY2(message, "no error");
    QVERIFY2(message->startsWith(messageStart.arg(path)), qPrintable(*message));
    // The system's reason follows a message that ends in a space; the others are whole.
    if (messageStart.endsWith(u' '))
        QVERIFY2(message->size() > messageStart.arg(path).size(), "no reason given");
    else
        QCOMPARE(*message, messageStart.arg(path));

    ::close(listener);
    // The working directory must hold exactly the names it had before: no journal and no other new
    // file was left.
    QCOMPARE(
        QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
        entries);
    // The special files must still be of their own types, not replaced by regular files.
    struct stat status {};
    QVERIFY(::lstat(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), &status) == 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QVERIFY(::lstat(socketPath.constData(), &status) == 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    if (geteuid() == 0) {
        QVERIFY(::lstat(device.constData(), &status) == 0);
        QVERIFY(S_ISCHR(status.st_mode));
    }
    // With nothing written and no writer holding the pipe open, the non-blocking read gives 0 or
    // -1; only a positive count shows that bytes went through.
    char through[16];
    const ssize_t got = ::read(reader, through, sizeof through);
    ::close(reader);
    QVERIFY2(got <= 0, "the entry was written into the pipe");
    QCOMPARE(QDir(root + QStringLiteral("/dir")).entryList(QDir::Files | QDir::Hidden),
             QStringList(QStringLiteral("inside")));
    QCOMPARE(readAll(root + QStringLiteral("/file.txt")), QByteArray("kept"));
}

void TestSignalJournal::readOnlyFile() {
    if (rerunUnprivileged()) // root may write to a read-only file
        return;
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.log"));
    QVERIFY(writeAll(path, "old\r\n"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));

    const std::optional<QString> message = errorOf(path, QStringLiteral("entry"));
    QVERIFY2(message, "no error");
    QVERIFY2(message->startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)),
             qPrintable(*message));
    // After the refusal, the old content must be left as it was.
    QCOMPARE(readAll(path), QByteArray("old\r\n"));
}

void TestSignalJournal::unreadableFileNotSaved() {
    if (rerunUnprivileged()) // root may read an unreadable file
        return;
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.log"));
    QVERIFY(writeAll(path, "old\r\n"));
    // Write-only permission lets the file be written but not read, so the save has no old content
    // to keep; the error must come from opening the file, before anything is written.
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));

    const std::optional<QString> message = errorOf(path, QStringLiteral("entry"));
    QVERIFY2(message, "no error");
    QVERIFY2(message->startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(path)),
             qPrintable(*message));
    // Read permission is given back only so that the test can check the content.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(readAll(path), QByteArray("old\r\n"));
}

// A save killed at any moment leaves the journal as it was before or after
// that save, never cut short.
void TestSignalJournal::killedWhileSaving() {
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.log"));
    QByteArray original;
    // About 4 MiB of old lines make one save take long enough for a kill to land inside it.
    for (int line = 0; original.size() < 4 * 1024 * 1024; ++line)
        original += QByteArray("\xD1\xE8\xE3\xED\xE0\xEB ") + QByteArray::number(line) + "\r\n";

    // How long one save takes, to spread the kills over it.
    QVERIFY(writeAll(path, original));
    QElapsedTimer clock;
    clock.start();
    prependToJournal(path, QStringLiteral("probe"));
    // The measured time is floored at 1000 microseconds, so even a very fast save spreads the
    // kills over a measurable span.
    const qint64 saveMicroseconds = qMax<qint64>(clock.nsecsElapsed() / 1000, 1000);

    constexpr int rounds = 24;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(writeAll(path, original));
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kWriterOption), path});
        QVERIFY2(writer.waitForStarted(30000), qPrintable(writer.errorString()));
        // Wait for the first finished save, then kill at a different moment each round.
        QByteArray reported;
        while (!reported.contains('\n')) {
            QVERIFY2(writer.waitForReadyRead(60000), "the writer reported no save");
            reported += writer.readAllStandardOutput();
        }
        // The sleep grows from zero to nearly twice the measured save time over the rounds. For
        // example, with 5000 µs measured, round 6 sleeps 5000 * 6 / 24 * 2 = 2500 µs.
        QThread::usleep(static_cast<unsigned long>(saveMicroseconds * round / rounds * 2));
        writer.kill();
        QVERIFY(writer.waitForFinished(30000));
        reported += writer.readAllStandardOutput();
        // The last number reported is the count of saves known to have finished before the kill.
        const QList<QByteArray> counts = reported.trimmed().split('\n');
        const int finished = counts.last().toInt();

        const QByteArray journal = readAll(path);
        QVERIFY2(journal.endsWith(original),
                 qPrintable(QStringLiteral("round %1: old content cut (%2 bytes)")
                                .arg(round)
                                .arg(journal.size())));
        // head is everything above the untouched old content: the entries the writer put on top.
        const QByteArray head = journal.left(journal.size() - original.size());
        const int entries = int(head.count('\n'));
        // One more entry than reported is allowed, for a save that finished before its number was
        // printed or read.
        QVERIFY2(entries == finished || entries == finished + 1,
                 qPrintable(QStringLiteral("round %1: %2 entries, %3 saves reported")
                                .arg(round)
                                .arg(entries)
                                .arg(finished)));
        // The writer numbers entries from 1 and puts each one on top, so head must read from entry
        // N down to entry 1, with no entry torn.
        QByteArray expected;
        for (int n = entries; n >= 1; --n)
            expected += "entry " + QByteArray::number(n) + "\r\n";
        QCOMPARE(head, expected);

        // A killed save may leave its unfinished copy behind; it is not the journal.
        for (const QString& name :
             QDir(env.path(QString())).entryList({QStringLiteral("journal.log.*")}, QDir::Files))
            QFile::remove(env.path(name));
    }
}

void TestSignalJournal::temporaryLog_data() {
    QTest::addColumn<QString>("temp"); // "keep" leaves the test's own TEMP
    QTest::addColumn<bool>("inTemp");
    // "keep" leaves TEMP as the TestEnvironment set it; an empty TEMP and an unset one both lead
    // to the cache directory.
    QTest::newRow("TEMP set") << "keep" << true;
    QTest::newRow("TEMP empty") << "" << false;
    QTest::newRow("TEMP unset") << QString() << false;
}

void TestSignalJournal::temporaryLog() {
    QFETCH(QString, temp);
    QFETCH(bool, inTemp);

    TestEnvironment env;
    if (temp.isNull())
        qunsetenv("TEMP");
    else if (temp != QStringLiteral("keep"))
        qputenv("TEMP", temp.toLocal8Bit());

    const QString path = temporaryLogPath();
    if (inTemp) {
        QCOMPARE(path, env.temp() + QStringLiteral("/messages.log"));
    } else {
        const QString dir = env.cacheHome() + QStringLiteral("/Halvecor");
        QCOMPARE(path, dir + QStringLiteral("/messages.log"));
        // The cache directory must give group and others no access at all, and it must already
        // exist when the path is returned.
        QCOMPARE(QFileInfo(dir).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(QFileInfo(dir).isDir());
    }
    prependToJournal(path, QStringLiteral("entry"));
    QCOMPARE(readAll(path), QByteArray("entry\r\n"));
}

// The writer mode is checked before QCoreApplication is made, so the child does no test setup; any
// other arguments go to QTest.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], kWriterOption) == 0)
        return runJournalWriter(argv[2]);
    QCoreApplication app(argc, argv);
    TestSignalJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_signal_journal.moc"
