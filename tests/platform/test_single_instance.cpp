// One copy per user: a later start finds the running one, on a private session
// bus (the test runs under dbus-run-session) or, without a bus, through the
// lock file and the socket beside it.

#include "platform/single_instance.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
    void receivedTokenIsChecked_data();
    void receivedTokenIsChecked();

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
    // The later start's activation token, and what the first receives of it.
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("received");
    const QString token = QStringLiteral("gnome-shell/Halvecor/2401-12-_TIME417263");
    const QString none;
    QTest::newRow("session bus") << true << true << false << none << none;
    QTest::newRow("no bus: lock file and socket") << false << true << false << none << none;
    QTest::newRow("no bus, socket left by a crashed copy") << false << true << true << none << none;
    // Two starts that disagree on XDG_RUNTIME_DIR still meet on the bus.
    QTest::newRow("session bus, locks in different directories")
        << true << false << false << none << none;
    QTest::newRow("session bus, with a token") << true << true << false << token << token;
    QTest::newRow("no bus, with a token") << false << true << false << token << token;
    const QString longest(256, u'k');
    QTest::newRow("no bus, longest token") << false << true << false << longest << longest;
    // Not a token: handed over as none, the request itself still counts.
    const QString tooLong(257, u'k');
    QTest::newRow("session bus, token too long") << true << true << false << tooLong << none;
    QTest::newRow("no bus, token too long") << false << true << false << tooLong << none;
    const QString spaced = QStringLiteral("two words");
    QTest::newRow("no bus, token with a space") << false << true << false << spaced << none;
    const QString control = QStringLiteral("line\nbreak");
    QTest::newRow("session bus, token with a line break")
        << true << true << false << control << none;
}

void TestSingleInstance::laterStartRaisesFirst() {
    QFETCH(bool, bus);
    QFETCH(bool, sameDirectory);
    QFETCH(bool, staleSocket);
    QFETCH(QString, token);
    QFETCH(QString, received);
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
    QFuture<bool> asked =
        QtConcurrent::run([&second, &token] { return second.askFirstToActivate(token); });
    QTRY_COMPARE(raised.size(), 1);
    QCOMPARE(raised.at(0).at(0).toString(), received);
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
         {QByteArray("activate-and-more-bytes"), QByteArray("x\n"), QByteArray(1 << 20, 'a'),
          QByteArray("activate " + QByteArray(1 << 20, 'k') + '\n')}) {
        QLocalSocket client;
        client.connectToServer(dir.filePath(QStringLiteral("halvecor.socket")));
        QVERIFY(client.waitForConnected(5000));
        client.write(junk);
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(raised.size(), 0);
}

void TestSingleInstance::receivedTokenIsChecked_data() {
    QTest::addColumn<bool>("bus");
    QTest::addColumn<QString>("token");
    // A line longer than any request is no request at all.
    QTest::addColumn<bool>("counted");
    QTest::newRow("bus, too long") << true << QString(4096, u'k') << true;
    QTest::newRow("bus, control character") << true << QStringLiteral("a\tb") << true;
    QTest::newRow("bus, beyond ASCII") << true << QStringLiteral("jeton-\u00e9") << true;
    QTest::newRow("socket, just too long") << false << QString(257, u'k') << false;
    QTest::newRow("socket, beyond ASCII") << false << QStringLiteral("\u00ff\u00ff") << true;
}

// Sent by something other than a later start of ours: the token never reaches
// the compositor.
void TestSingleInstance::receivedTokenIsChecked() {
    QFETCH(bool, bus);
    QFETCH(QString, token);
    QFETCH(bool, counted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDBusConnection connection = open(bus);
    SingleInstance first(dir.path(), connection);
    QVERIFY(first.isFirst());
    QSignalSpy raised(&first, &SingleInstance::activationRequested);

    QDBusConnection caller = open(bus);
    QLocalSocket client;
    if (bus) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.brenholt.Halvecor"), QStringLiteral("/org/brenholt/Halvecor"),
            QStringLiteral("org.brenholt.Halvecor"), QStringLiteral("Activate"));
        call << token;
        QVERIFY(caller.send(call));
    } else {
        client.connectToServer(dir.filePath(QStringLiteral("halvecor.socket")));
        QVERIFY(client.waitForConnected(5000));
        client.write("activate " + token.toLatin1() + '\n');
    }
    if (!counted) {
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(raised.size(), 0);
        return;
    }
    QTRY_COMPARE(raised.size(), 1);
    QCOMPARE(raised.at(0).at(0).toString(), QString());
}

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
