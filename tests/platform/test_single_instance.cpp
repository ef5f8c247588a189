// One copy per user: a later start finds the running one, on a private session
// bus (the test runs under dbus-run-session) or, without a bus, through the
// lock file and the socket beside it.

#include "platform/single_instance.h"

#include <QDBusConnection>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

using halvecor::SingleInstance;

namespace {

// Each copy talks on a connection of its own, as separate processes do.
QDBusConnection connection(bool bus, const QString& name) {
    const QString address = bus ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")
                                : QStringLiteral("unix:path=/nonexistent/bus");
    return QDBusConnection::connectToBus(address, name);
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void laterStartRaisesFirst_data();
    void laterStartRaisesFirst();
    void nextStartRunsAfterFirstEnds_data();
    void nextStartRunsAfterFirstEnds();
    void strayLocalRequestIsIgnored();

private:
    QStringList m_connections;
    QDBusConnection open(bool bus) {
        const QString name = QStringLiteral("copy-%1").arg(m_connections.size());
        m_connections.append(name);
        return connection(bus, name);
    }
};

void TestSingleInstance::initTestCase() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
}

void TestSingleInstance::cleanup() {
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_connections.clear();
}

void TestSingleInstance::laterStartRaisesFirst_data() {
    QTest::addColumn<bool>("bus");
    QTest::addColumn<bool>("sameDirectory");
    QTest::addColumn<bool>("staleSocket");
    QTest::newRow("session bus") << true << true << false;
    QTest::newRow("no bus: lock file and socket") << false << true << false;
    QTest::newRow("no bus, socket left by a crashed copy") << false << true << true;
    // Two starts that disagree on XDG_RUNTIME_DIR still meet on the bus.
    QTest::newRow("session bus, locks in different directories") << true << false << false;
}

void TestSingleInstance::laterStartRaisesFirst() {
    QFETCH(bool, bus);
    QFETCH(bool, sameDirectory);
    QFETCH(bool, staleSocket);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString firstDir = dir.filePath(QStringLiteral("run"));
    const QString secondDir = sameDirectory ? firstDir : dir.filePath(QStringLiteral("other"));
    if (staleSocket) {
        QVERIFY(QDir().mkpath(firstDir));
        QFile stale(firstDir + QStringLiteral("/halvecor.socket"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }

    SingleInstance first(firstDir, open(bus));
    QVERIFY(first.isFirst());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    SingleInstance second(secondDir, open(bus));
    QVERIFY(!second.isFirst());
    // The first answers from this thread's event loop, so ask from another.
    QFuture<bool> asked = QtConcurrent::run([&second] { return second.askFirstToActivate(); });
    QTRY_COMPARE(raised.size(), 1);
    QTRY_VERIFY(asked.isFinished());
    QVERIFY(asked.result());
}

void TestSingleInstance::nextStartRunsAfterFirstEnds_data() {
    QTest::addColumn<bool>("bus");
    QTest::newRow("session bus") << true;
    QTest::newRow("no bus") << false;
}

// The kernel drops the lock and the bus its name when a copy ends, however it
// ends; killed for real in the end-to-end run.
void TestSingleInstance::nextStartRunsAfterFirstEnds() {
    QFETCH(bool, bus);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        SingleInstance first(dir.path(), open(bus));
        QVERIFY(first.isFirst());
    }
    SingleInstance next(dir.path(), open(bus));
    QVERIFY(next.isFirst());
    QSignalSpy raised(&next, &SingleInstance::activationRequested);
    SingleInstance later(dir.path(), open(bus));
    QVERIFY(!later.isFirst());
    QFuture<bool> asked = QtConcurrent::run([&later] { return later.askFirstToActivate(); });
    QTRY_COMPARE(raised.size(), 1);
    QTRY_VERIFY(asked.isFinished());
}

// Whatever else reaches the socket neither raises the window nor stays connected.
void TestSingleInstance::strayLocalRequestIsIgnored() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SingleInstance first(dir.path(), open(false));
    QVERIFY(first.isFirst());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    for (const QByteArray& junk :
         {QByteArray("activate-and-more-bytes"), QByteArray("x\n"), QByteArray(1 << 20, 'a')}) {
        QLocalSocket client;
        client.connectToServer(dir.filePath(QStringLiteral("halvecor.socket")));
        QVERIFY(client.waitForConnected(5000));
        client.write(junk);
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(raised.size(), 0);
}

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
