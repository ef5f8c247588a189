// Runs on a private session bus with an unlocked gnome-keyring
// (run-in-session.sh keyring).
#include "app/errors.h"
#include "platform/keyring_item.h"
#include "platform/secret_key_store_file.h"
#include "platform/secret_key_store_keyring.h"
#include "settings/password_seal.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sodium.h>

#include <optional>

namespace fx = settings_fixture;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Password");

QString keyPath(const TestEnvironment& env) {
    return env.dataHome() + QStringLiteral("/Halvecor/seal.key");
}

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(size));
    return bytes;
}

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

ToolRun secretTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30'000))
        return {};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAll()};
}

// The text of our entry as the keyring itself gives it, looked up by the
// schema and attribute any other client would use; nothing when none is there.
std::optional<QByteArray> keyringText() {
    const ToolRun run = secretTool({QStringLiteral("lookup"), QStringLiteral("xdg:schema"),
                                    QString::fromLatin1(KeyringItem::kSchemaName),
                                    QString::fromLatin1(KeyringItem::kAttribute),
                                    QString::fromLatin1(KeyringItem::kAttributeValue)});
    if (run.exitCode != 0)
        return std::nullopt;
    return run.output;
}

// What the keyring holds as a key: 32 bytes stored as base64 text.
QByteArray keyringKey() {
    const auto text = keyringText();
    if (!text)
        return {};
    auto decoded = QByteArray::fromBase64Encoding(*text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray("not base64");
}

void clearKeyring() {
    KeyringItem item;
    QCOMPARE(item.connect(10s), KeyringItem::Status::Done);
    QCOMPARE(item.clear(10s), KeyringItem::Status::Done);
    QVERIFY(!keyringText());
}

void putInKeyring(const std::string& text) {
    KeyringItem item;
    QCOMPARE(item.connect(10s), KeyringItem::Status::Done);
    QCOMPARE(item.store(text, 10s), KeyringItem::Status::Done);
}

void putKeyInKeyring(const QByteArray& key) {
    putInKeyring(key.toBase64().toStdString());
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeKeyFile(const TestEnvironment& env, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(keyPath(env)).absolutePath()));
    QFile file(keyPath(env));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

// The password sealed the way an earlier run with only the key file did it.
void storeSealedWithKeyFile(const TestEnvironment& env, const QString& password) {
    FileSecretKeyStore fileKeys(keyPath(env));
    const auto sealed = sealText(password, fileKeys);
    QVERIFY(sealed);
    fx::writeValues(env, {{kPassword, fx::entry(QStringLiteral("binary"),
                                                QString::fromLatin1(sealed->toBase64()))}});
}

void storePassword(const QString& text) {
    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    store.WriteProtectedString(kPassword, text);
}

QString readPassword() {
    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    return store.ReadProtectedString(kPassword);
}

QByteArray bytesOf(const std::optional<SecretKey>& key) {
    if (!key)
        return {};
    return QByteArray(reinterpret_cast<const char*>(key->data()), SecretKey::size());
}

} // namespace

class TestKeyringKeyStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void keyLivesInKeyring();
    void readingMakesNoKey();
    void keyFileMovesIntoKeyring_data();
    void keyFileMovesIntoKeyring();
    void keyFileStaysUntilKeyringTakesIt();
    void notAKeyIsLeftAlone_data();
    void notAKeyIsLeftAlone();
    void cleanupTestCase();
};

void TestKeyringKeyStore::initTestCase() {
    QVERIFY(sodium_init() >= 0);
    KeyringItem item;
    QVERIFY2(item.serviceOnBus(10s), "no Secret Service on this session bus");
    QCOMPARE(item.connect(10s), KeyringItem::Status::Done);
}

void TestKeyringKeyStore::init() {
    clearKeyring();
}

void TestKeyringKeyStore::cleanupTestCase() {
    KeyringItem item;
    if (item.connect(10s) == KeyringItem::Status::Done)
        item.clear(10s);
}

void TestKeyringKeyStore::keyLivesInKeyring() {
    TestEnvironment env;
    storePassword(QStringLiteral("пароль-1"));

    // Made in the keyring, under our schema, label and attribute; never on disk.
    const QByteArray key = keyringKey();
    QCOMPARE(key.size(), static_cast<int>(SecretKey::size()));
    QVERIFY(!QFile::exists(keyPath(env)));
    const ToolRun search = secretTool({QStringLiteral("search"), QStringLiteral("--all"),
                                       QString::fromLatin1(KeyringItem::kAttribute),
                                       QString::fromLatin1(KeyringItem::kAttributeValue)});
    QCOMPARE(search.exitCode, 0);
    QVERIFY(search.output.contains("label = Halvecor password sealing key"));
    QVERIFY(search.output.contains("schema = org.brenholt.Halvecor.SealingKey"));
    QCOMPARE(search.output.count("label = "), 1);
    QVERIFY(!fx::bytes(env).contains(key.toBase64()));

    // Every later store object finds the same key and opens what the first sealed.
    QCOMPARE(readPassword(), QStringLiteral("пароль-1"));
    KeyringSecretKeyStore keys(keyPath(env));
    QCOMPARE(bytesOf(keys.load()), key);
    QVERIFY(keys.usesKeyring());
    storePassword(QStringLiteral("второй"));
    QCOMPARE(readPassword(), QStringLiteral("второй"));
    QCOMPARE(keyringKey(), key);
    QVERIFY(!QFile::exists(keyPath(env)));
}

void TestKeyringKeyStore::readingMakesNoKey() {
    TestEnvironment env;
    KeyringSecretKeyStore keys(keyPath(env));
    QVERIFY(!keys.load());
    QVERIFY(keys.usesKeyring());
    QVERIFY(!keyringText());
    QVERIFY(!QFile::exists(keyPath(env)));

    // A sealed password with no key anywhere reads as empty and makes none.
    storePassword(QStringLiteral("x"));
    clearKeyring();
    QCOMPARE(readPassword(), QString());
    QVERIFY(!keyringText());
}

void TestKeyringKeyStore::keyFileMovesIntoKeyring_data() {
    // What the keyring held when the earlier run's key file was found.
    QTest::addColumn<QString>("keyring");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("the same key, its move cut short") << "same";
    // Only a run that could not reach the keyring makes a key file beside a
    // keyring key, and it sealed the last password with it.
    QTest::newRow("an older key") << "older";
    QTest::newRow("something that is not a key") << "not a key";
}

void TestKeyringKeyStore::keyFileMovesIntoKeyring() {
    QFETCH(QString, keyring);
    TestEnvironment env;
    const QByteArray fileKey = randomBytes(SecretKey::size());
    writeKeyFile(env, fileKey);
    storeSealedWithKeyFile(env, QStringLiteral("сохранённый"));
    if (keyring == QLatin1String("same"))
        putKeyInKeyring(fileKey);
    else if (keyring == QLatin1String("older"))
        putKeyInKeyring(randomBytes(SecretKey::size()));
    else if (keyring == QLatin1String("not a key"))
        putInKeyring("@@@");

    // The first read moves the key, and the password sealed with it still opens.
    QCOMPARE(readPassword(), QStringLiteral("сохранённый"));
    QCOMPARE(keyringKey(), fileKey);
    QVERIFY(!QFile::exists(keyPath(env)));

    QCOMPARE(readPassword(), QStringLiteral("сохранённый"));
    storePassword(QStringLiteral("новый"));
    QCOMPARE(readPassword(), QStringLiteral("новый"));
    QCOMPARE(keyringKey(), fileKey);
    QVERIFY(!QFile::exists(keyPath(env)));
}

void TestKeyringKeyStore::keyFileStaysUntilKeyringTakesIt() {
    // Reading the key file while the keyring is not reached keeps it: it is
    // removed only once the keyring gives the same key back.
    TestEnvironment env;
    const QByteArray fileKey = randomBytes(SecretKey::size());
    writeKeyFile(env, fileKey);
    storeSealedWithKeyFile(env, QStringLiteral("p"));
    FileSecretKeyStore fileKeys(keyPath(env));
    QCOMPARE(bytesOf(fileKeys.load()), fileKey);
    QVERIFY(!keyringText());
    QCOMPARE(fileBytes(keyPath(env)), fileKey);

    KeyringSecretKeyStore keys(keyPath(env));
    QCOMPARE(bytesOf(keys.obtain()), fileKey);
    QCOMPARE(keyringKey(), fileKey);
    QVERIFY(!QFile::exists(keyPath(env)));
}

void TestKeyringKeyStore::notAKeyIsLeftAlone_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("keyring entry") << "keyring";
    QTest::newRow("key file") << "file";
}

void TestKeyringKeyStore::notAKeyIsLeftAlone() {
    // Something that should be the key but is not one is never replaced by a
    // new key: whatever was sealed with the real one would be lost for good.
    QFETCH(QString, where);
    TestEnvironment env;
    if (where == QLatin1String("keyring"))
        putInKeyring("not a key at all");
    else
        writeKeyFile(env, QByteArray("short"));
    const auto keyringBefore = keyringText();

    KeyringSecretKeyStore keys(keyPath(env));
    QVERIFY(!keys.load());
    QVERIFY(!keys.obtain());

    QString message;
    try {
        storePassword(QStringLiteral("s"));
    } catch (const ERegistryException& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Failed to set data for 'Password'"));
    QCOMPARE(keyringText(), keyringBefore);
    if (where == QLatin1String("file"))
        QCOMPARE(fileBytes(keyPath(env)), QByteArray("short"));
    else
        QVERIFY(!QFile::exists(keyPath(env)));
}

QTEST_GUILESS_MAIN(TestKeyringKeyStore)
#include "test_keyring_key_store.moc"
