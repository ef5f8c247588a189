// Where no keyring answers, the key file serves. nothingOnTheBus and
// silentService run on a private bus where nothing can be started
// (run-in-session.sh bare), lockedKeyring on such a bus in a process of its
// own (what it checks lasts the whole run); noSessionBus runs without any
// session bus.
#include "platform/secret_key_store_keyring.h"
#include "settings/settings_store.h"
#include "tests/keyring/locked_secret_service.h"
#include "tests/support/test_environment.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <sodium.h>

using namespace std::chrono_literals;

namespace {

QString keyPath(const TestEnvironment& env) {
    return env.dataHome() + QStringLiteral("/Halvecor/seal.key");
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(const std::optional<SecretKey>& key) {
    if (!key)
        return {};
    return QByteArray(reinterpret_cast<const char*>(key->data()), SecretKey::size());
}

// Takes every call on every path and never answers one, counting them.
class SilentObject : public QDBusVirtualObject {
public:
    explicit SilentObject(QAtomicInt& calls)
        : m_calls(calls) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        m_calls.fetchAndAddRelaxed(1);
        return true;
    }

private:
    QAtomicInt& m_calls;
};

// Owns the Secret Service's name on the session bus but never answers, as a
// keyring still starting up might. Runs on a thread of its own, since the
// store under test blocks the test's thread while it waits.
class SilentSecretService : public QThread {
public:
    ~SilentSecretService() override {
        quit();
        wait();
    }

    bool start() {
        QThread::start();
        m_ready.acquire();
        return m_owned;
    }

    int calls() const { return m_calls.loadRelaxed(); }

protected:
    void run() override {
        const QString name = QStringLiteral("silent-secret-service");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            SilentObject object(m_calls);
            m_owned =
                bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SubPath) &&
                bus.registerService(QStringLiteral("org.freedesktop.secrets"));
            m_ready.release();
            exec();
            bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
            bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    QSemaphore m_ready;
    QAtomicInt m_calls;
    bool m_owned = false;
};

// Stores and reads a password through the settings store and checks that the
// key went to the key file.
void sealsWithKeyFile(const TestEnvironment& env) {
    {
        SettingsStore store;
        store.OpenKey(kProgramKey, true);
        store.WriteProtectedString(QStringLiteral("Password"), QStringLiteral("пароль"));
    }
    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    QCOMPARE(store.ReadProtectedString(QStringLiteral("Password")), QStringLiteral("пароль"));
    QCOMPARE(fileBytes(keyPath(env)).size(), static_cast<int>(SecretKey::size()));
}

} // namespace

class TestKeyringFallback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nothingOnTheBus();
    void silentService();
    void lockedKeyring();
    void noSessionBus_data();
    void noSessionBus();
};

void TestKeyringFallback::initTestCase() {
    QVERIFY(sodium_init() >= 0);
}

void TestKeyringFallback::nothingOnTheBus() {
    // No Secret Service owns or can start on this bus: the key file at once.
    // The waiting time would outlast the test's time limit were it spent.
    TestEnvironment env;
    KeyringSecretKeyStore keys(keyPath(env), {.startup = 24h, .retryPause = 1s, .call = 24h});
    const QByteArray key = bytesOf(keys.obtain());
    QCOMPARE(key.size(), static_cast<int>(SecretKey::size()));
    QVERIFY(!keys.usesKeyring());
    QCOMPARE(fileBytes(keyPath(env)), key);
    sealsWithKeyFile(env);
}

void TestKeyringFallback::silentService() {
    // A keyring that has its name but does not answer is asked again for a
    // while, every call cut short, and then the key file serves.
    SilentSecretService service;
    QVERIFY(service.start());
    TestEnvironment env;
    KeyringSecretKeyStore keys(keyPath(env),
                               {.startup = 1500ms, .retryPause = 100ms, .call = 300ms});
    const QByteArray key = bytesOf(keys.obtain());
    QCOMPARE(key.size(), static_cast<int>(SecretKey::size()));
    QVERIFY(!keys.usesKeyring());
    QCOMPARE(fileBytes(keyPath(env)), key);
    QVERIFY2(service.calls() >= 2, qPrintable(QString::number(service.calls())));

    // The same key file is found again; the silent keyring is not waited for
    // again by the store that already gave up on it.
    QCOMPARE(bytesOf(keys.load()), key);
}

void TestKeyringFallback::lockedKeyring() {
    // A locked keyring whose unlock prompt nobody answers is asked once in the
    // run; after that time-out every store object uses the key file at once.
    LockedSecretService service;
    QVERIFY(service.start());
    TestEnvironment env;
    const KeyringSecretKeyStore::Timing timing{
        .startup = 1500ms, .retryPause = 100ms, .call = 300ms};
    KeyringSecretKeyStore first(keyPath(env), timing);
    const QByteArray key = bytesOf(first.obtain());
    QCOMPARE(key.size(), static_cast<int>(SecretKey::size()));
    QVERIFY(!first.usesKeyring());
    QCOMPARE(fileBytes(keyPath(env)), key);
    QVERIFY2(service.unlockRequests() >= 1, qPrintable(QString::number(service.unlockRequests())));

    const int callsBefore = service.calls();
    KeyringSecretKeyStore second(keyPath(env), timing);
    QCOMPARE(bytesOf(second.load()), key);
    QVERIFY(!second.usesKeyring());
    // The settings store makes store objects of its own, with the program's
    // timing; none of them asks the keyring either.
    sealsWithKeyFile(env);
    QCOMPARE(service.calls(), callsBefore);
}

void TestKeyringFallback::noSessionBus_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("address leads nowhere") << QByteArray("unix:path=/nonexistent/bus");
    QTest::newRow("no address, no bus in the runtime directory") << QByteArray();
}

void TestKeyringFallback::noSessionBus() {
    QFETCH(QByteArray, address);
    TestEnvironment env;
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    KeyringSecretKeyStore keys(keyPath(env), {.startup = 24h, .retryPause = 1s, .call = 24h});
    QVERIFY(!keys.load());
    QVERIFY(!keys.usesKeyring());
    const QByteArray key = bytesOf(keys.obtain());
    QCOMPARE(key.size(), static_cast<int>(SecretKey::size()));
    QCOMPARE(fileBytes(keyPath(env)), key);
    sealsWithKeyFile(env);
}

QTEST_GUILESS_MAIN(TestKeyringFallback)
#include "test_keyring_fallback.moc"
