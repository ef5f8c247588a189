// Journals in folders and files the user does not own alone: a folder we may
// not write, a file of someone else's group, a shared world-writable folder,
// and the leftovers of a save that was killed.

#include "app/errors.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_environment.h"
#include "tests/support/unprivileged.h"
#include "windows/signal_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

std::optional<QString> errorOf(const QString& path, const QString& entry) {
    try {
        prependToJournal(path, entry);
    } catch (const EFileError& e) {
        return e.message();
    }
    return std::nullopt;
}

// A group of ours other than the one new files get, where there is one.
gid_t otherGroupOfOurs() {
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] != ::getegid())
            return groups[i];
    }
    return ::getegid();
}

} // namespace

class TestJournalFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readOnlyFolder_data();
    void readOnlyFolder();
    void keepsOwnerGroupAndMode();
    void straySavesRemoved_data();
    void straySavesRemoved();
    void temporaryLogInSharedFolder_data();
    void temporaryLogInSharedFolder();
    void plantedLinkNotWrittenThrough();
};

void TestJournalFolders::readOnlyFolder_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("error"); // empty: the save succeeds
    QTest::newRow("writable file") << 0640 << QString();
    QTest::newRow("read-only file") << 0440 << "Cannot create file \"%1\". Permission denied";
}

// A shared folder the user may not write, holding a journal the user may
// write: no temporary file can be made beside it, so it is overwritten in place.
void TestJournalFolders::readOnlyFolder() {
    if (rerunUnprivileged()) // root writes into a read-only folder all the same
        return;
    QFETCH(int, fileMode);
    QFETCH(QString, error);

    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("shared"));
    const QString path = folder + QStringLiteral("/journal.txt");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old("first\r\nsecond\r\n");
    QVERIFY(writeAll(path, old));
    QVERIFY(setMode(path, mode_t(fileMode)));
    QVERIFY(setMode(folder, 0555));

    const std::optional<QString> message = errorOf(path, QStringLiteral("new"));
    QVERIFY(setMode(folder, 0755)); // so the test's folder can be removed
    if (error.isEmpty()) {
        QVERIFY2(!message, qPrintable(message.value_or(QString())));
        QCOMPARE(readAll(path), QByteArray("new\r\n") + old);
    } else {
        QCOMPARE(message.value_or(QStringLiteral("<no error>")), error.arg(path));
        QCOMPARE(readAll(path), old);
    }
    QCOMPARE(int(statOf(path).st_mode & 07777), fileMode);
    QCOMPARE(namesIn(folder), QStringList(QStringLiteral("journal.txt")));
}

// The new file takes the old one's owner, group and mode: another user's
// where we may set it (root), else a group of ours that new files do not get.
void TestJournalFolders::keepsOwnerGroupAndMode() {
    TestEnvironment env;
    const QString path = env.path(QStringLiteral("journal.txt"));
    QVERIFY(writeAll(path, "old\r\n"));
    const uid_t owner = ::geteuid() == 0 ? kNobody : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? kNobody : otherGroupOfOurs();
    QVERIFY(::chown(QFile::encodeName(path).constData(), owner, group) == 0);
    QVERIFY(setMode(path, 0604));

    prependToJournal(path, QStringLiteral("new"));
    QCOMPARE(readAll(path), QByteArray("new\r\nold\r\n"));
    const struct stat after = statOf(path);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    QCOMPARE(int(after.st_mode & 07777), 0604);
}

void TestJournalFolders::straySavesRemoved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("removed");

    const QByteArray journal("old\r\n");
    QTest::newRow("killed save") << "journal.txt.Ab12Cd"
                                 << "lost\r\n" + journal << true;
    QTest::newRow("killed save, name like a word") << "journal.txt.backup"
                                                   << "lost\r\n" + journal << true;
    // A user's own copies: never newer than the journal they were taken from.
    QTest::newRow("copy of the journal") << "journal.txt.backup" << journal << false;
    QTest::newRow("older copy") << "journal.txt.Xy98Zw" << QByteArray("ol") << false;
    QTest::newRow("other content")
        << "journal.txt.Ab12Cd" << QByteArray("something else\r\n") << false;
    QTest::newRow("other journal's save") << "other.txt.Ab12Cd"
                                          << "lost\r\n" + journal << false;
    QTest::newRow("longer suffix") << "journal.txt.Ab12Cde"
                                   << "lost\r\n" + journal << false;
    QTest::newRow("not a temporary name") << "journal.txt.Ab-2Cd"
                                          << "lost\r\n" + journal << false;
}

void TestJournalFolders::straySavesRemoved() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, removed);

    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("journals"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/journal.txt");
    QVERIFY(writeAll(path, "old\r\n"));
    const QString stray = folder + QLatin1Char('/') + name;
    QVERIFY(writeAll(stray, content));

    prependToJournal(path, QStringLiteral("new"));
    QCOMPARE(readAll(path), QByteArray("new\r\nold\r\n"));
    QCOMPARE(QFileInfo::exists(stray), !removed);
    if (!removed)
        QCOMPARE(readAll(stray), content);
}

void TestJournalFolders::temporaryLogInSharedFolder_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("planted"); // what lies at messages.log beforehand
    QTest::addColumn<bool>("inTemp");     // whether $TEMP/messages.log is used

    QTest::newRow("shared, nothing there") << 01777 << "nothing" << true;
    QTest::newRow("shared, own file") << 01777 << "own file" << true;
    QTest::newRow("shared, dangling link") << 01777 << "dangling link" << false;
    QTest::newRow("shared, link to own file") << 01777 << "link" << false;
    QTest::newRow("shared without sticky bit, link") << 0777 << "link" << false;
    // Only root can give a file to someone else.
    if (::geteuid() == 0)
        QTest::newRow("shared, another user's file") << 01777 << "foreign file" << false;
    QTest::newRow("private, link to own file") << 0700 << "link" << true;
}

void TestJournalFolders::temporaryLogInSharedFolder() {
    QFETCH(int, folderMode);
    QFETCH(QString, planted);
    QFETCH(bool, inTemp);

    TestEnvironment env;
    const QString temp = env.temp();
    const QString log = temp + QStringLiteral("/messages.log");
    const QString target = env.path(QStringLiteral("target.log"));
    const QByteArray old("old\r\n");
    if (planted == QLatin1String("own file") || planted == QLatin1String("foreign file"))
        QVERIFY(writeAll(log, old));
    if (planted == QLatin1String("foreign file"))
        QVERIFY(::chown(QFile::encodeName(log).constData(), kNobody, kNobody) == 0);
    if (planted == QLatin1String("link"))
        QVERIFY(writeAll(target, old));
    if (planted.contains(QLatin1String("link")))
        QVERIFY(QFile::link(target, log));
    QVERIFY(setMode(temp, mode_t(folderMode)));
    const QByteArray before = readAll(log);
    const QByteArray targetBefore = readAll(target);

    const QString path = temporaryLogPath();
    prependToJournal(path, QStringLiteral("new"));

    const QString cached = env.cacheHome() + QStringLiteral("/Halvecor/messages.log");
    QCOMPARE(path, inTemp ? log : cached);
    if (inTemp) {
        QCOMPARE(readAll(log),
                 planted == QLatin1String("nothing") ? QByteArray("new\r\n") : "new\r\n" + old);
    } else {
        QCOMPARE(readAll(cached), QByteArray("new\r\n"));
        QCOMPARE(readAll(log), before);
        QCOMPARE(readAll(target), targetBefore);
        QCOMPARE(QFileInfo(log).isSymLink(), planted.contains(QLatin1String("link")));
    }
}

// A link planted in a shared folder between choosing the path and saving:
// the save refuses it instead of following it.
void TestJournalFolders::plantedLinkNotWrittenThrough() {
    TestEnvironment env;
    const QString temp = env.temp();
    QVERIFY(setMode(temp, 01777));
    const QString log = temp + QStringLiteral("/messages.log");
    const QString target = env.path(QStringLiteral("target.log"));
    QVERIFY(QFile::link(target, log));

    const std::optional<QString> message = errorOf(log, QStringLiteral("new"));
    QCOMPARE(message.value_or(QStringLiteral("<no error>")),
             QStringLiteral("Cannot create file \"%1\". The file is a symbolic link").arg(log));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(log).isSymLink());
}

QTEST_GUILESS_MAIN(TestJournalFolders)
#include "test_journal_folders.moc"
