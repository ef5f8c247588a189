/*
 * Checks SettingsStore, a registry-style key/value store whose values end up as typed JSON entries
 * in a file inside a private TestEnvironment. Each test makes its own environment and opens the
 * program key with OpenKey. It puts values in place either through the store's writers or straight
 * into the file through the settings_fixture helpers, then reads them back through each typed
 * reader. outcome and refusal catch ERegistryException and turn it into text, so one data table
 * can list each reader's expected result or error side by side. Store objects live in scoped
 * blocks, so a later store sees only what reached the file.
 */
#include "app/errors.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <limits>

namespace fx = settings_fixture;

// What a read gave: its result as text, or the error it threw.
static QString outcome(const std::function<QString()>& read) {
    // Only ERegistryException is caught. Any other exception escapes and fails the slot, so an
    // unexpected error type never passes as an expected message.
    try {
        return read();
    } catch (const ERegistryException& e) {
        // The "error: " prefix matches the one error() builds, so a caught message compares equal
        // to an expected table entry.
        return QStringLiteral("error: ") + e.message();
    }
}

// What a write gave: the error it threw, or that it threw none.
static QString refusal(const std::function<void()>& write) {
    // The write is wrapped in a reader that returns fixed text once the write is done. A write
    // that throws therefore gives the same "error: ..." text as a failed read.
    return outcome([&] {
        write();
        return QStringLiteral("no error");
    });
}

// Builds the text outcome() gives for a thrown message. For example, error("Invalid data type",
// "Sound") gives "error: Invalid data type for 'Sound'". The expected rows rely on the store's
// messages having this form.
static QString error(const char* message, const char* name) {
    return QStringLiteral("error: %1 for '%2'").arg(QLatin1String(message), QLatin1String(name));
}

// Turns ReadBool's result into the words the boolean column holds, so it can go through outcome()
// like the other readers.
static QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Each slot builds its own TestEnvironment, so no stored value carries over from one test to the
// next.
class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readersOfEachKind_data();
    void readersOfEachKind();
    void valuesPersistAcrossStoreObjects();
    void noCacheBetweenOpenStores();
    void deleteValue();
    void openKeyPaths();
    void openWithoutCreateOnFreshAccount();
    void keyThatCannotBeOpened_data();
    void keyThatCannotBeOpened();
};

// Each row names one value, says how it got stored and gives each reader's expected text or error.
// The rows cover the ends of the integer range, bools outside 0 and 1, and fixture entries the
// store's own writers never produce. They also cover text whose length decides whether a number
// reader reports a wrong type or no data.
void TestSettingsStore::readersOfEachKind_data() {
    // How the value is put in place: a store write, a fixture entry, or nothing.
    QTest::addColumn<QString>("name");
    // write is "none", "fixture" or the name of a store writer; readersOfEachKind picks its step
    // from this text.
    QTest::addColumn<QString>("write");
    // argument is the value given to that writer or, for "fixture", a JSON entry built by
    // fx::entry.
    QTest::addColumn<QVariant>("argument");
    // What each reader gives.
    QTest::addColumn<bool>("exists");
    // The reader columns hold what outcome() gives, so a number, "true"/"false", text and an error
    // all compare as strings.
    QTest::addColumn<QString>("integer");
    QTest::addColumn<QString>("boolean");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("protectedText");

    // Empty text: for a value that is absent, the two text readers give this rather than throwing.
    const QString noText;
    // Wraps raw dword data for the fixture, so a row can store numbers the writers cannot produce,
    // such as 2 for a bool or values beyond 32 bits.
    const auto dword = [](const QJsonValue& data) { return QVariant(fx::entry("dword", data)); };

    // A missing value: the number readers throw "Failed to get data" and the text readers give
    // empty text.
    QTest::newRow("never written")
        << "Interval"
        << "none" << QVariant() << false << error("Failed to get data", "Interval")
        << error("Failed to get data", "Interval") << noText << noText;
    // ReadBool gives true for any nonzero integer; the string readers refuse the dword with
    // "Invalid data type".
    QTest::newRow("integer") << "Interval"
                             << "WriteInteger" << QVariant(30000) << true << "30000"
                             << "true" << error("Invalid data type", "Interval")
                             << error("Invalid data type", "Interval");
    QTest::newRow("negative integer")
        << "LastId"
        << "WriteInteger" << QVariant(-1) << true << "-1"
        << "true" << error("Invalid data type", "LastId") << error("Invalid data type", "LastId");
    // Both ends of the qint32 range round-trip unchanged through WriteInteger and ReadInteger.
    QTest::newRow("smallest integer")
        << "LastId"
        << "WriteInteger" << QVariant(std::numeric_limits<qint32>::min()) << true << "-2147483648"
        << "true" << error("Invalid data type", "LastId") << error("Invalid data type", "LastId");
    QTest::newRow("largest integer")
        << "LastId"
        << "WriteInteger" << QVariant(std::numeric_limits<qint32>::max()) << true << "2147483647"
        << "true" << error("Invalid data type", "LastId") << error("Invalid data type", "LastId");
    // Zero is the only integer that ReadBool gives as false.
    QTest::newRow("zero") << "LastId"
                          << "WriteInteger" << QVariant(0) << true << "0"
                          << "false" << error("Invalid data type", "LastId")
                          << error("Invalid data type", "LastId");
    // WriteBool stores a dword of 1 or 0, which ReadInteger returns as such.
    QTest::newRow("bool true") << "Sound"
                               << "WriteBool" << QVariant(true) << true << "1"
                               << "true" << error("Invalid data type", "Sound")
                               << error("Invalid data type", "Sound");
    QTest::newRow("bool false") << "Sound"
                                << "WriteBool" << QVariant(false) << true << "0"
                                << "false" << error("Invalid data type", "Sound")
                                << error("Invalid data type", "Sound");
    // A dword of 2, written straight into the file, still reads as true because any nonzero is
    // true.
    QTest::newRow("bool stored as 2") << "ShowTray"
                                      << "fixture" << dword(2) << true << "2"
                                      << "true" << error("Invalid data type", "ShowTray")
                                      << error("Invalid data type", "ShowTray");
    // A dword is taken as 32 bits and read as signed: 4294967295 is 0xFFFFFFFF, which ReadInteger
    // gives as -1.
    QTest::newRow("dword 0xFFFFFFFF reads signed")
        << "LastId"
        << "fixture" << dword(4294967295.0) << true << "-1"
        << "true" << error("Invalid data type", "LastId") << error("Invalid data type", "LastId");
    // Dword data that cannot become 32 bits makes the number readers fail to get data rather than
    // report a wrong type. This covers text, a fraction, 4294967296 and -2147483649. The string
    // readers still see a dword and report its type.
    QTest::newRow("dword holding text")
        << "Interval"
        << "fixture" << dword("abc") << true << error("Failed to get data", "Interval")
        << error("Failed to get data", "Interval") << error("Invalid data type", "Interval")
        << error("Invalid data type", "Interval");
    QTest::newRow("dword holding a fraction")
        << "Interval"
        << "fixture" << dword(1.5) << true << error("Failed to get data", "Interval")
        << error("Failed to get data", "Interval") << error("Invalid data type", "Interval")
        << error("Invalid data type", "Interval");
    QTest::newRow("dword beyond 32 bits")
        << "Interval"
        << "fixture" << dword(4294967296.0) << true << error("Failed to get data", "Interval")
        << error("Failed to get data", "Interval") << error("Invalid data type", "Interval")
        << error("Invalid data type", "Interval");
    QTest::newRow("dword below 32 bits")
        << "Interval"
        << "fixture" << dword(-2147483649.0) << true << error("Failed to get data", "Interval")
        << error("Failed to get data", "Interval") << error("Invalid data type", "Interval")
        << error("Invalid data type", "Interval");
    // How a number reader answers on text depends on the text's stored size, as the comment before
    // the one-character row explains. "demo" is too long, so those readers fail to get data.
    QTest::newRow("text") << "Login"
                          << "WriteString" << QVariant("demo") << true
                          << error("Failed to get data", "Login")
                          << error("Failed to get data", "Login") << "demo"
                          << "demo";
    // Empty text fits the four bytes a number read takes, so the number readers report the wrong
    // type instead.
    QTest::newRow("empty text") << "LogPath"
                                << "WriteString" << QVariant(QString("")) << true
                                << error("Invalid data type", "LogPath")
                                << error("Invalid data type", "LogPath") << ""
                                << "";
    // Non-Latin text round-trips through WriteString and ReadString unchanged.
    QTest::newRow("cyrillic text")
        << "LogPath"
        << "WriteString" << QVariant("C:/Журнал сигналов.txt") << true
        << error("Failed to get data", "LogPath") << error("Failed to get data", "LogPath")
        << "C:/Журнал сигналов.txt"
        << "C:/Журнал сигналов.txt";
    // Text is never parsed as a number: "30000" stays a string to the number readers.
    QTest::newRow("text that looks like a number")
        << "Interval"
        << "WriteString" << QVariant("30000") << true << error("Failed to get data", "Interval")
        << error("Failed to get data", "Interval") << "30000"
        << "30000";
    // Five UTF-16 units are passed, so the NUL at index 2 and the tail really are stored. The
    // readers still give only "ab", the part before the NUL.
    QTest::newRow("text read up to its first NUL")
        << "Login"
        << "fixture" << QVariant(fx::entry("sz", QString::fromUtf16(u"ab\0cd", 5))) << true
        << error("Failed to get data", "Login") << error("Failed to get data", "Login") << "ab"
        << "ab";
    // An expandable string comes back exactly as stored; ReadString does not expand variables.
    QTest::newRow("expandable text, unexpanded")
        << "SoundPath"
        << "fixture" << QVariant(fx::entry("expand_sz", "%HOME%/ding.wav")) << true
        << error("Failed to get data", "SoundPath") << error("Failed to get data", "SoundPath")
        << "%HOME%/ding.wav"
        << "%HOME%/ding.wav";
    // An sz entry whose JSON data is a number cannot be read by any reader, the text readers
    // included.
    QTest::newRow("sz holding a number")
        << "Login"
        << "fixture" << QVariant(fx::entry("sz", 5)) << true << error("Failed to get data", "Login")
        << error("Failed to get data", "Login") << error("Failed to get data", "Login")
        << error("Failed to get data", "Login");
    // A number is read as four bytes: a value of another type that fits them
    // has the wrong type, a longer one cannot be read at all.
    QTest::newRow("text of one character fits four bytes")
        << "Login"
        << "WriteString" << QVariant("a") << true << error("Invalid data type", "Login")
        << error("Invalid data type", "Login") << "a"
        << "a";
    // Two characters take more than four bytes, so the number readers fail to get data rather than
    // report the type.
    QTest::newRow("text of two characters does not")
        << "Login"
        << "WriteString" << QVariant("ab") << true << error("Failed to get data", "Login")
        << error("Failed to get data", "Login") << "ab"
        << "ab";
    // A binary entry too large for a number read fails the number readers. ReadString reports the
    // wrong type, while ReadProtectedString gives empty text.
    QTest::newRow("binary of five bytes")
        << "Blob"
        << "fixture" << QVariant(fx::entry("binary", "AAECAwQ=")) << true
        << error("Failed to get data", "Blob") << error("Failed to get data", "Blob")
        << error("Invalid data type", "Blob") << "";
    // Unlike the five-byte row, this binary entry gets the wrong-type error from the number
    // readers too; ReadProtectedString still gives empty text.
    QTest::newRow("binary") << "Blob"
                            << "fixture" << QVariant(fx::entry("binary", "AAECAw==")) << true
                            << error("Invalid data type", "Blob")
                            << error("Invalid data type", "Blob")
                            << error("Invalid data type", "Blob") << "";
    // A value from WriteProtectedString reads back only through ReadProtectedString: the number
    // readers fail and ReadString reports the wrong type.
    QTest::newRow("protected text")
        << "Password"
        << "WriteProtectedString" << QVariant("s3cret") << true
        << error("Failed to get data", "Password") << error("Failed to get data", "Password")
        << error("Invalid data type", "Password") << "s3cret";
}

// Stores the row's value, then reads it with a second store object, so every result comes from
// what reached the backing file.
void TestSettingsStore::readersOfEachKind() {
    QFETCH(QString, name);
    QFETCH(QString, write);
    QFETCH(QVariant, argument);
    TestEnvironment env;

    // Fixture rows go into the file before any store opens, bypassing the writers.
    if (write == QLatin1String("fixture"))
        fx::writeValues(env, {{name, argument.toJsonObject()}});
    {
        // This store lives only inside the block, so it is destroyed before the readers' store
        // opens.
        SettingsStore store;
        // true lets OpenKey create the key, which a fresh environment does not have yet.
        store.OpenKey(kProgramKey, true);
        if (write == QLatin1String("WriteInteger"))
            store.WriteInteger(name, argument.toInt());
        else if (write == QLatin1String("WriteBool"))
            store.WriteBool(name, argument.toBool());
        else if (write == QLatin1String("WriteString"))
            store.WriteString(name, argument.toString());
        else if (write == QLatin1String("WriteProtectedString"))
            store.WriteProtectedString(name, argument.toString());
    }

    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    // QTEST takes the expected value from the named column of the current row.
    QTEST(store.ValueExists(name), "exists");
    QTEST(outcome([&] { return QString::number(store.ReadInteger(name)); }), "integer");
    QTEST(outcome([&] { return boolText(store.ReadBool(name)); }), "boolean");
    QTEST(outcome([&] { return store.ReadString(name); }), "text");
    QTEST(outcome([&] { return store.ReadProtectedString(name); }), "protectedText");
    // Reading never changes what is stored.
    QCOMPARE(store.ValueExists(name), write != QLatin1String("none"));
}

// Writes three kinds of value with one store and closes it, reads them with another store, then
// checks the entries in the file.
void TestSettingsStore::valuesPersistAcrossStoreObjects() {
    TestEnvironment env;
    {
        SettingsStore store(KEY_ALL_ACCESS);
        store.OpenKey(kProgramKey, true);
        store.WriteInteger(QStringLiteral("Interval"), 45000);
        store.WriteBool(QStringLiteral("ShowTray"), false);
        store.WriteString(QStringLiteral("Login"), QStringLiteral("Иван"));
        store.CloseKey();
    }
    SettingsStore store(KEY_ALL_ACCESS);
    store.OpenKey(kProgramKey, true);
    QCOMPARE(store.ReadInteger(QStringLiteral("Interval")), 45000);
    QCOMPARE(store.ReadBool(QStringLiteral("ShowTray")), false);
    QCOMPARE(store.ReadString(QStringLiteral("Login")), QStringLiteral("Иван"));
    // A name that was never written does not exist, so the store added nothing of its own.
    QVERIFY(!store.ValueExists(QStringLiteral("LastId")));

    // Kept as typed values in the file, one entry each.
    const QJsonObject values = fx::values(env);
    // Exactly the three written names are stored: WriteBool(false) became a dword of 0 and the
    // string an sz entry.
    QCOMPARE(values.size(), 3);
    QCOMPARE(values.value("Interval").toObject(), fx::entry("dword", 45000));
    QCOMPARE(values.value("ShowTray").toObject(), fx::entry("dword", 0));
    QCOMPARE(values.value("Login").toObject(), fx::entry("sz", "Иван"));
}

// Two stores are open on one key: a write through one must be seen by the other, and no stale copy
// may be written back.
void TestSettingsStore::noCacheBetweenOpenStores() {
    TestEnvironment env;
    SettingsStore settingsWindow;
    settingsWindow.OpenKey(kProgramKey, true);
    settingsWindow.WriteInteger(QStringLiteral("LastId"), 1);

    SettingsStore pollingTick;
    pollingTick.OpenKey(kProgramKey, true);
    pollingTick.WriteInteger(QStringLiteral("LastId"), 120);
    pollingTick.CloseKey();

    // The first store must read the file again and give 120, not the 1 it wrote itself.
    QCOMPARE(settingsWindow.ReadInteger(QStringLiteral("LastId")), 120);
    settingsWindow.WriteBool(QStringLiteral("Sound"), true);
    // Writing another name through the first store leaves LastId at 120 in the file, so that store
    // holds no old copy of LastId to write back.
    QCOMPARE(fx::values(env).value("LastId").toObject(), fx::entry("dword", 120));
}

// DeleteValue returns whether it removed something: false for a name that is missing, both before
// the write and after the first delete.
void TestSettingsStore::deleteValue() {
    TestEnvironment env;
    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    QCOMPARE(store.DeleteValue(QStringLiteral("Login")), false);
    store.WriteString(QStringLiteral("Login"), QStringLiteral("demo"));
    store.WriteInteger(QStringLiteral("LastId"), 7);

    QCOMPARE(store.DeleteValue(QStringLiteral("Login")), true);
    QVERIFY(!store.ValueExists(QStringLiteral("Login")));
    // After a delete, ReadString gives empty text, as for a value that was never written.
    QCOMPARE(store.ReadString(QStringLiteral("Login")), QString());
    QCOMPARE(store.DeleteValue(QStringLiteral("Login")), false);
    // Deleting one name leaves the others as they were.
    QCOMPARE(store.ReadInteger(QStringLiteral("LastId")), 7);
    // The name is gone from the file itself, not just hidden by the store.
    QVERIFY(!fx::values(env).contains("Login"));
}

void TestSettingsStore::openKeyPaths() {
    TestEnvironment env;
    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    store.WriteInteger(QStringLiteral("LastId"), 5);

    // With a key open, a relative path is below it: here, a key that has no backing.
    QVERIFY(!store.OpenKey(kProgramKey, true));
    // After the failed nested open, the value written before is not found.
    QVERIFY(!store.ValueExists(QStringLiteral("LastId")));

    // After closing, the path starts at the root again.
    store.CloseKey();
    QVERIFY(store.OpenKey(kProgramKey, true));
    QCOMPARE(store.ReadInteger(QStringLiteral("LastId")), 5);

    // A leading separator starts at the root even with a key open; key names
    // ignore case as the registry's do.
    QVERIFY(store.OpenKey(QStringLiteral("\\SOFTWARE\\brenholt\\Halvecor"), true));
    // The differently cased path reaches the same value, 5.
    QCOMPARE(store.ReadInteger(QStringLiteral("LastId")), 5);

    // One store object serves both keys in turn, as the settings window's OK does.
    store.CloseKey();
    // The autostart key holds none of the program key's values.
    QVERIFY(store.OpenKey(kAutostartKey, true));
    QVERIFY(!store.ValueExists(QStringLiteral("LastId")));
}

// Opening without create on a fresh account fails, makes nothing on disk and leaves writes
// throwing. Opening with create makes an owner-only directory but no value file.
void TestSettingsStore::openWithoutCreateOnFreshAccount() {
    TestEnvironment env;
    SettingsStore store;
    QVERIFY(!store.OpenKey(kProgramKey, false));
    QVERIFY(!QFile::exists(fx::directory(env)));
    // With no key open, a write throws rather than doing nothing.
    QVERIFY_THROWS_EXCEPTION(ERegistryException, store.WriteInteger(QStringLiteral("LastId"), 1));

    QVERIFY(store.OpenKey(kProgramKey, true));
    // 0700 is octal: read, write and search for the owner only.
    QCOMPARE(fx::mode(fx::directory(env)), 0700);
    // Creating the key writes no value.
    QVERIFY(!QFile::exists(fx::path(env)));
    // Once the key exists, it opens without create, here by a path with a leading separator.
    QVERIFY(store.OpenKey(QStringLiteral("\\") + kProgramKey, false));
}

// Two ways an open fails: a key the store has no backing for, and a program key whose directory
// path is taken by a plain file.
void TestSettingsStore::keyThatCannotBeOpened_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("blockDirectory");
    QTest::newRow("key with no backing") << "Software\\Brenholt\\Other" << false;
    QTest::newRow("config directory blocked by a file") << QString(kProgramKey) << true;
}

void TestSettingsStore::keyThatCannotBeOpened() {
    QFETCH(QString, key);
    QFETCH(bool, blockDirectory);
    TestEnvironment env;
    if (blockDirectory) {
        // A plain file at the directory's path makes creating the directory fail.
        QFile blocker(fx::directory(env));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a directory");
    }

    // The result of opening is not looked at by callers; every operation must
    // then still answer as on a key that is not there.
    SettingsStore store;
    QVERIFY(!store.OpenKey(key, true));
    const QString name = QStringLiteral("LastId");
    QVERIFY(!store.ValueExists(name));
    // As on a missing key, the text readers give empty text, the number readers throw "Failed to
    // get data" and each writer throws "Failed to set data".
    QCOMPARE(store.ReadString(name), QString());
    QCOMPARE(store.ReadProtectedString(name), QString());
    QCOMPARE(store.DeleteValue(name), false);
    QCOMPARE(outcome([&] { return QString::number(store.ReadInteger(name)); }),
             error("Failed to get data", "LastId"));
    QCOMPARE(outcome([&] { return boolText(store.ReadBool(name)); }),
             error("Failed to get data", "LastId"));
    const QString refused = error("Failed to set data", "LastId");
    QCOMPARE(refusal([&] { store.WriteInteger(name, 1); }), refused);
    QCOMPARE(refusal([&] { store.WriteBool(name, true); }), refused);
    QCOMPARE(refusal([&] { store.WriteString(name, "x"); }), refused);
    QCOMPARE(refusal([&] { store.WriteProtectedString(name, "x"); }), refused);

    // The failed open and writes must not have replaced or changed the blocking file.
    if (blockDirectory) {
        QFile blocker(fx::directory(env));
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("not a directory"));
    }
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
