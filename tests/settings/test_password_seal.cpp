/*
 * Tests the protected "Password" value. The store seals it with a libsodium secretbox key kept in
 * a key file under the data home. The result goes into the settings file as a base64 "binary"
 * entry. The tests check round trips and the sealed layout, file modes and fresh nonces. They also
 * check that each kind of damage reads back as an empty string and that a damaged key file blocks
 * sealing.
 */
#include "app/errors.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>

#include <sodium.h>

namespace fx = settings_fixture;

namespace {

const QString kPassword = QStringLiteral("Password");

QString keyPath(const TestEnvironment& env) {
    return env.dataHome() + QStringLiteral("/Halvecor/seal.key");
}

// Each helper opens its own short-lived store, so a write and a later read share only the files on
// disk.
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

// The sealed bytes of the password as the settings file holds them.
QByteArray sealedBytes(const TestEnvironment& env) {
    const QJsonObject entry = fx::values(env).value(kPassword).toObject();
    // If the entry or its data is missing, each lookup falls back to an empty value and the result
    // is empty bytes.
    return QByteArray::fromBase64(entry.value("data").toString().toLatin1());
}

void replaceSealedBytes(const TestEnvironment& env, const QByteArray& sealed) {
    // Rewrites the whole settings file with only this entry and leaves the key file untouched.
    fx::writeValues(env,
                    {{kPassword, fx::entry("binary", QString::fromLatin1(sealed.toBase64()))}});
}

void writeKeyFile(const TestEnvironment& env, const QByteArray& key) {
    QFile file(keyPath(env));
    // QVERIFY and QCOMPARE in a void helper only return from the helper; the calling test carries
    // on after a failure here.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(key), key.size());
}

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(size));
    return bytes;
}

} // namespace

class TestPasswordSeal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void freshNonceEachTime();
    void cannotBeUnsealed_data();
    void cannotBeUnsealed();
    void damagedKeyFileRefusesToSeal();
};

void TestPasswordSeal::initTestCase() {
    // libsodium must be initialised before randomBytes calls randombytes_buf.
    QVERIFY(sodium_init() >= 0);
}

void TestPasswordSeal::roundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("latin") << "Tr4d3r!pass";
    QTest::newRow("cyrillic") << "пароль-Ёжик 42";
    QTest::newRow("empty") << "";
    QTest::newRow("long") << QString(500, u'ж');
}

void TestPasswordSeal::roundTrip() {
    QFETCH(QString, password);
    TestEnvironment env;
    storePassword(password);
    QCOMPARE(readPassword(), password);

    // Kept sealed, as binary: format byte, nonce, ciphertext with its tag.
    QCOMPARE(fx::values(env).value(kPassword).toObject().value("type").toString(),
             QStringLiteral("binary"));
    const QByteArray sealed = sealedBytes(env);
    const QByteArray utf8 = password.toUtf8();
    // Secretbox adds no padding, so the size is 1 + nonce + tag + text; for "Tr4d3r!pass" that is
    // 1 + 24 + 16 + 11 = 52 bytes.
    QCOMPARE(sealed.size(), 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                static_cast<int>(utf8.size()));
    QCOMPARE(sealed.at(0), '\x01');

    // Neither the password nor the key is anywhere in the settings file.
    const QByteArray file = fx::bytes(env);
    QFile keyFile(keyPath(env));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    QCOMPARE(key.size(), crypto_secretbox_KEYBYTES);
    // An empty password has empty UTF-8, which every byte array contains, so these checks run only
    // for non-empty text.
    if (!utf8.isEmpty()) {
        QVERIFY(!file.contains(utf8));
        QVERIFY(!file.contains(utf8.toBase64()));
        QVERIFY(!sealed.contains(utf8));
    }
    QVERIFY(!file.contains(key));
    QVERIFY(!file.contains(key.toBase64()));
    QVERIFY(!sealed.contains(key));

    // The key lies in the user's data directory, for the user alone.
    QCOMPARE(fx::mode(keyPath(env)), 0600);
    // The key file and its directory are owner-only, and no key file sits next to settings.json in
    // the config directory.
    QCOMPARE(fx::mode(QFileInfo(keyPath(env)).absolutePath()), 0700);
    QVERIFY(!QFile::exists(fx::directory(env) + QStringLiteral("/seal.key")));
}

void TestPasswordSeal::freshNonceEachTime() {
    TestEnvironment env;
    storePassword(QStringLiteral("same"));
    const QByteArray first = sealedBytes(env);
    storePassword(QStringLiteral("same"));
    const QByteArray second = sealedBytes(env);
    QVERIFY(first != second);
    // Bytes 1 to 24 are the nonce; a new one is drawn for each write, even for the same text and
    // key.
    QVERIFY(first.mid(1, crypto_secretbox_NONCEBYTES) !=
            second.mid(1, crypto_secretbox_NONCEBYTES));
    // The key made for the first seal served the second.
    QCOMPARE(readPassword(), QStringLiteral("same"));
}

void TestPasswordSeal::cannotBeUnsealed_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("another key") << "other key";
    QTest::newRow("key file gone") << "no key";
    QTest::newRow("key file cut short") << "short key";
    QTest::newRow("ciphertext altered") << "flip last";
    QTest::newRow("nonce altered") << "flip nonce";
    QTest::newRow("cut short by one byte") << "chop";
    QTest::newRow("only format and nonce") << "header only";
    QTest::newRow("unknown format byte") << "format";
    QTest::newRow("not base64") << "not base64";
}

void TestPasswordSeal::cannotBeUnsealed() {
    QFETCH(QString, damage);
    TestEnvironment env;
    storePassword(QStringLiteral("s3cret"));
    QCOMPARE(readPassword(), QStringLiteral("s3cret"));
    QByteArray sealed = sealedBytes(env);

    if (damage == QLatin1String("other key")) {
        writeKeyFile(env, randomBytes(crypto_secretbox_KEYBYTES));
    } else if (damage == QLatin1String("no key")) {
        QVERIFY(QFile::remove(keyPath(env)));
    } else if (damage == QLatin1String("short key")) {
        QFile key(keyPath(env));
        // Cuts the key file to one byte less than a secretbox key.
        QVERIFY(key.resize(crypto_secretbox_KEYBYTES - 1));
    } else if (damage == QLatin1String("flip last")) {
        // Flipping one bit of the last ciphertext byte must make the tag check fail.
        sealed[sealed.size() - 1] = static_cast<char>(sealed.at(sealed.size() - 1) ^ 0x01);
        replaceSealedBytes(env, sealed);
    } else if (damage == QLatin1String("flip nonce")) {
        sealed[1] = static_cast<char>(sealed.at(1) ^ 0x80);
        replaceSealedBytes(env, sealed);
    } else if (damage == QLatin1String("chop")) {
        replaceSealedBytes(env, sealed.chopped(1));
    } else if (damage == QLatin1String("header only")) {
        // Only the format byte and nonce are kept, with no room even for the tag.
        replaceSealedBytes(env, sealed.left(1 + crypto_secretbox_NONCEBYTES));
    } else if (damage == QLatin1String("format")) {
        sealed[0] = 2;
        replaceSealedBytes(env, sealed);
    } else {
        // The data is not valid base64 text.
        fx::writeValues(env, {{kPassword, fx::entry("binary", "@@not base64@@")}});
    }

    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    // The damaged value still exists; reading it gives an empty string rather than an exception.
    QVERIFY(store.ValueExists(kPassword));
    QCOMPARE(store.ReadProtectedString(kPassword), QString());
    // Reading made no key: a missing one stays missing.
    if (damage == QLatin1String("no key"))
        QVERIFY(!QFile::exists(keyPath(env)));
}

void TestPasswordSeal::damagedKeyFileRefusesToSeal() {
    // A key file that is not a key is not replaced: that would lose every
    // password sealed with it for good. The write is refused instead.
    TestEnvironment env;
    storePassword(QStringLiteral("first"));
    const QByteArray before = fx::bytes(env);
    const QByteArray damagedKey("short");
    // Five bytes are too short to be a secretbox key, so sealing with this file must fail.
    writeKeyFile(env, damagedKey);

    QString message;
    try {
        storePassword(QStringLiteral("second"));
    } catch (const ERegistryException& e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("Failed to set data for 'Password'"));
    // The refused write leaves the settings file byte for byte as before, and the damaged key
    // stays in place.
    QCOMPARE(fx::bytes(env), before);
    QFile key(keyPath(env));
    QVERIFY(key.open(QIODevice::ReadOnly));
    QCOMPARE(key.readAll(), damagedKey);
}

QTEST_GUILESS_MAIN(TestPasswordSeal)
#include "test_password_seal.moc"
