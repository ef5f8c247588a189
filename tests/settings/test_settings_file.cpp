/*
 * Tests how SettingsStore treats settings.json itself. A damaged file is renamed to
 * settings.json.corrupt-* and reported once through ESettingsFileError. A refused write leaves the
 * file untouched, and modes are set owner-only. Two processes writing at the same time lose
 * nothing. The same executable also serves as the writer child: given kWriterArgument, a prefix
 * and a count, main runs writeValues instead of the tests.
 */
#include "app/errors.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace fx = settings_fixture;

namespace {

constexpr auto kWriterArgument = "--write-values";

// The child side of the two-process test: writes `count` values named
// prefix0, prefix1... each with its own short-lived store, as handlers do.
int writeValues(const QString& prefix, int count) {
    try {
        for (int i = 0; i < count; ++i) {
            SettingsStore store;
            store.OpenKey(kProgramKey, true);
            store.WriteInteger(prefix + QString::number(i), i);
            // Each value is its own open, write and close cycle, so the two children's writes
            // interleave one value at a time.
            store.CloseKey();
        }
    } catch (const Exception& e) {
        qCritical("%s", e.what());
        return 1;
    }
    return 0;
}

QStringList asideFiles(const TestEnvironment& env) {
    // Counts the files moved aside, whatever suffix the store gave them.
    return QDir(fx::directory(env))
        .entryList({QStringLiteral("settings.json.corrupt-*")}, QDir::Files | QDir::Hidden);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void startupCheckReportsOnce_data();
    void startupCheckReportsOnce();
    void damageMetByReadOrWrite_data();
    void damageMetByReadOrWrite();
    void unusableValueKeptOnRewrite();
    void refusedWrite_data();
    void refusedWrite();
    void privateModes_data();
    void privateModes();
    void twoProcessesKeepEachOthersWrites();
};

void TestSettingsFile::damagedFileMovedAside_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray good =
        R"({"format": 1, "values": {"Interval": {"type": "dword", "data": 30000}}})";
    // Each row fails a different check: JSON syntax, top-level shape, format number, shape of
    // "values", or the type and data of one entry.
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("Interval=30000\n");
    // The explicit size keeps the leading NUL byte, where the char* constructor would stop.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe{", 4);
    QTest::newRow("array at the top") << QByteArray(R"([1, 2, 3])");
    // A missing or different format number counts as damage, not as an empty file.
    QTest::newRow("no format") << QByteArray(R"({"values": {}})");
    QTest::newRow("another format") << QByteArray(R"({"format": 2, "values": {}})");
    QTest::newRow("values not an object") << QByteArray(R"({"format": 1, "values": [1]})");
    QTest::newRow("value not an object")
        << QByteArray(R"({"format": 1, "values": {"Interval": 30000}})");
    QTest::newRow("unknown kind") << QByteArray(
        R"({"format": 1, "values": {"Interval": {"type": "qword", "data": 1}}})");
    QTest::newRow("kind not text")
        << QByteArray(R"({"format": 1, "values": {"Interval": {"type": 4, "data": 1}}})");
    QTest::newRow("no data") << QByteArray(
        R"({"format": 1, "values": {"Interval": {"type": "dword"}}})");
}

void TestSettingsFile::damagedFileMovedAside() {
    QFETCH(QByteArray, content);
    TestEnvironment env;
    fx::writeBytes(env, content);

    SettingsStore store;
    QString message;
    try {
        // The damage is found when the key is opened and is thrown after the file is moved aside;
        // the same store is used again below.
        store.OpenKey(kProgramKey, true);
    } catch (const ESettingsFileError& e) {
        message = e.message();
    }

    // Moved aside with every byte, never emptied.
    QVERIFY(!QFile::exists(fx::path(env)));
    const QStringList aside = asideFiles(env);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = fx::directory(env) + QLatin1Char('/') + aside.first();
    // The moved-aside file holds exactly the bytes that were written, including the empty case.
    QCOMPARE(contentOf(asidePath), content);

    // Reported once, naming both files.
    QVERIFY2(message.contains(fx::path(env)), qPrintable(message));
    QVERIFY2(message.contains(asidePath), qPrintable(message));

    // The store goes on with an empty key; the next write starts a fresh file.
    QVERIFY(!store.ValueExists(QStringLiteral("Interval")));
    store.WriteInteger(QStringLiteral("LastId"), 3);
    QCOMPARE(fx::values(env), (QJsonObject{{"LastId", fx::entry("dword", 3)}}));
    SettingsStore next;
    QVERIFY(next.OpenKey(kProgramKey, true));
    QCOMPARE(next.ReadInteger(QStringLiteral("LastId")), 3);
    // The later write and reopen move nothing aside a second time.
    QCOMPARE(asideFiles(env).size(), 1);
}

void TestSettingsFile::startupCheckReportsOnce_data() {
    // A null array means no file at all, which is why isNull is tested rather than isEmpty.
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<bool>("damaged");
    QTest::newRow("no settings yet") << QByteArray() << false;
    QTest::newRow("good file")
        << QByteArray(R"({"format": 1, "values": {"LastId": {"type": "dword", "data": 4}}})")
        << false;
    QTest::newRow("damaged file") << QByteArray(R"({"format": 1, "values": {"LastId": )") << true;
}

void TestSettingsFile::startupCheckReportsOnce() {
    QFETCH(QByteArray, content);
    QFETCH(bool, damaged);
    TestEnvironment env;
    if (!content.isNull())
        fx::writeBytes(env, content);

    QString message;
    try {
        // The startup check reports damage by throwing; a missing file is not damage.
        SettingsStore::checkSettingsFile();
    } catch (const ESettingsFileError& e) {
        message = e.message();
    }
    QCOMPARE(asideFiles(env).size(), damaged ? 1 : 0);
    // The report says where the damaged file went.
    QCOMPARE(message,
             damaged ? QStringLiteral("Файл настроек «%1» повреждён и не может быть "
                                      "прочитан. Он сохранён как «%2»; настройки "
                                      "сброшены к значениям по умолчанию.")
                           .arg(fx::path(env), fx::directory(env) + u'/' + asideFiles(env).value(0))
                     : QString());
    // The settings file remains only in the good case: a damaged one is renamed, and none is
    // created when none existed.
    QCOMPARE(QFile::exists(fx::path(env)), !content.isNull() && !damaged);

    // The windows' handlers that follow meet no second report.
    SettingsStore::checkSettingsFile();
    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    // LastId survives only when a good file was there to begin with.
    QCOMPARE(store.ValueExists(QStringLiteral("LastId")), !content.isNull() && !damaged);
}

void TestSettingsFile::damageMetByReadOrWrite_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("ValueExists") << "ValueExists";
    QTest::newRow("ReadString") << "ReadString";
    QTest::newRow("WriteInteger") << "WriteInteger";
    QTest::newRow("DeleteValue") << "DeleteValue";
}

void TestSettingsFile::damageMetByReadOrWrite() {
    // The file goes bad while a store has the key open (another program wrote it).
    QFETCH(QString, operation);
    TestEnvironment env;
    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    store.WriteString(QStringLiteral("Login"), QStringLiteral("demo"));
    // Dropping the last three bytes leaves the JSON unterminated.
    const QByteArray damaged = fx::bytes(env).chopped(3);
    fx::writeBytes(env, damaged);

    const QString name = QStringLiteral("Login");
    bool reported = false;
    try {
        // Reads, writes and deletes each meet the damage on the file, so each of them reports it.
        if (operation == QLatin1String("ValueExists"))
            store.ValueExists(name);
        else if (operation == QLatin1String("ReadString"))
            store.ReadString(name);
        else if (operation == QLatin1String("WriteInteger"))
            store.WriteInteger(QStringLiteral("LastId"), 9);
        else
            store.DeleteValue(name);
    } catch (const ESettingsFileError&) {
        reported = true;
    }
    QVERIFY(reported);
    QCOMPARE(asideFiles(env).size(), 1);
    QCOMPARE(contentOf(fx::directory(env) + QLatin1Char('/') + asideFiles(env).first()), damaged);
    // The write that met it did not happen; the key is now empty.
    QVERIFY(!QFile::exists(fx::path(env)));
    // After the report the key is empty: the Login written earlier is gone, and the WriteInteger
    // that met the damage stored nothing.
    QVERIFY(!store.ValueExists(name));
    QVERIFY(!store.ValueExists(QStringLiteral("LastId")));
}

void TestSettingsFile::unusableValueKeptOnRewrite() {
    // A value whose data does not fit its kind is the reader's failure, not
    // damage to the file: it stays as found when another value is written.
    TestEnvironment env;
    const QJsonObject odd = fx::entry("dword", "thirty");
    fx::writeValues(env, {{"Interval", odd}});

    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    // A dword whose data is text only makes ReadInteger throw; the file is not treated as damaged.
    QVERIFY_THROWS_EXCEPTION(ERegistryException, store.ReadInteger(QStringLiteral("Interval")));
    store.WriteBool(QStringLiteral("Sound"), true);
    // The odd entry is carried through unchanged when Sound is written.
    QCOMPARE(fx::values(env).value("Interval").toObject(), odd);
    QVERIFY(asideFiles(env).isEmpty());
}

void TestSettingsFile::refusedWrite_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message");
    // The lock file being a directory fails a step before the write (no
    // lock, no write) for everyone, root too.
    QTest::newRow("lock file is a directory")
        << "lock" << QStringLiteral("Failed to set data for 'Interval'");
    // A refused write of the file gives the system's reason.
    QTest::newRow("read-only directory")
        << "mode" << QStringLiteral("Failed to set data for 'Interval'. Permission denied");
}

void TestSettingsFile::refusedWrite() {
    QFETCH(QString, obstacle);
    QFETCH(QString, message);
    // Root writes into a read-only directory all the same.
    if (obstacle == QLatin1String("mode") && rerunUnprivileged())
        return;
    TestEnvironment env;
    {
        // This first store is scoped so it is gone before the obstacle is set up.
        SettingsStore store;
        store.OpenKey(kProgramKey, true);
        store.WriteInteger(QStringLiteral("Interval"), 5000);
        store.WriteString(QStringLiteral("Login"), QStringLiteral("demo"));
    }
    const QByteArray before = fx::bytes(env);
    // The lock file left by the writes above is replaced by a non-empty directory. Otherwise the
    // owner may still read and enter the settings directory but not create or rename files in it.
    if (obstacle == QLatin1String("lock")) {
        const QString lock = fx::path(env) + QStringLiteral(".lock");
        QVERIFY(QFile::remove(lock));
        QVERIFY(QDir().mkpath(lock + QStringLiteral("/held")));
    } else
        QVERIFY(QFile::setPermissions(fx::directory(env), QFile::ReadOwner | QFile::ExeOwner));

    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    QString thrown;
    try {
        store.WriteInteger(QStringLiteral("Interval"), 7000);
    } catch (const ERegistryException& e) {
        thrown = e.message();
    }
    QCOMPARE(thrown, message);
    QVERIFY_THROWS_EXCEPTION(ERegistryException,
                             store.WriteProtectedString(QStringLiteral("Password"), "x"));
    // Deleting an existing value is refused like a write, but deleting an absent one just returns
    // false.
    QVERIFY_THROWS_EXCEPTION(ERegistryException, store.DeleteValue(QStringLiteral("Login")));
    QCOMPARE(store.DeleteValue(QStringLiteral("NeverThere")), false);

    // Reads still work, and the file is as it was.
    QCOMPARE(store.ReadInteger(QStringLiteral("Interval")), 5000);
    QCOMPARE(store.ReadString(QStringLiteral("Login")), QStringLiteral("demo"));
    QCOMPARE(fx::bytes(env), before);

    // Restores write permission to the directory, which the "mode" row removed.
    QFile::setPermissions(fx::directory(env),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettingsFile::privateModes_data() {
    QTest::addColumn<int>("directoryBefore");
    QTest::addColumn<int>("fileBefore");
    // -1 means the path does not exist beforehand.
    QTest::newRow("fresh account") << -1 << -1;
    QTest::newRow("directory was open to others") << 0755 << -1;
    QTest::newRow("file was open to others") << 0700 << 0644;
}

void TestSettingsFile::privateModes() {
    QFETCH(int, directoryBefore);
    QFETCH(int, fileBefore);
    TestEnvironment env;
    if (directoryBefore >= 0) {
        QVERIFY(QDir().mkpath(fx::directory(env)));
        QVERIFY(::chmod(QFile::encodeName(fx::directory(env)).constData(),
                        static_cast<mode_t>(directoryBefore)) == 0);
    }
    if (fileBefore >= 0) {
        // Writes an empty values object so the file exists before its mode is loosened.
        fx::writeValues(env, {});
        QVERIFY(::chmod(QFile::encodeName(fx::path(env)).constData(),
                        static_cast<mode_t>(fileBefore)) == 0);
    }

    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    store.WriteString(QStringLiteral("Login"), QStringLiteral("demo"));
    QCOMPARE(fx::mode(fx::directory(env)), 0700);
    QCOMPARE(fx::mode(fx::path(env)), 0600);
    // The lock file next to settings.json is owner-only as well.
    QCOMPARE(fx::mode(fx::path(env) + QStringLiteral(".lock")), 0600);
}

void TestSettingsFile::twoProcessesKeepEachOthersWrites() {
    TestEnvironment env;
    constexpr int kCount = 150;
    const QStringList prefixes{QStringLiteral("First"), QStringLiteral("Second")};
    // QProcess is a QObject and cannot be copied or moved, so each one is held through a
    // unique_ptr.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& prefix : prefixes) {
        auto writer = std::make_unique<QProcess>();
        // The children's stderr goes to this test's stderr, so a child's qCritical message appears
        // in the log.
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both children are started before either is waited for, so their writes overlap.
        writer->start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(kWriterArgument), prefix, QString::number(kCount)});
        QVERIFY(writer->waitForStarted());
        writers.push_back(std::move(writer));
    }
    for (const auto& writer : writers) {
        // Each child gets two minutes for its 150 write cycles.
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }

    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    for (const QString& prefix : prefixes) {
        for (int i = 0; i < kCount; ++i) {
            const QString name = prefix + QString::number(i);
            QVERIFY2(store.ValueExists(name), qPrintable(name + QStringLiteral(" was lost")));
            QCOMPARE(store.ReadInteger(name), i);
        }
    }
    // Exactly 2 × 150 = 300 values: none lost and nothing extra.
    QCOMPARE(fx::values(env).size(), 2 * kCount);
    QVERIFY(asideFiles(env).isEmpty());
}

int main(int argc, char** argv) {
    // Exactly three extra arguments select the child mode, which runs before QCoreApplication and
    // the test object are created.
    if (argc == 4 && qstrcmp(argv[1], kWriterArgument) == 0)
        return writeValues(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    QCoreApplication app(argc, argv);
    TestSettingsFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_file.moc"
