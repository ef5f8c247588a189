/*
 * Tests halvecor::refuseSessionBusAutolaunch and halvecor::sessionBusNamed against combinations of
 * DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR. Each row sets the address, where null means unset
 * and an empty value is a distinct case. It puts a bound socket named bus, a plain file of that
 * name or nothing in a temporary runtime directory. It then calls the function and checks what the
 * address variable holds afterwards. init and cleanup save and restore both variables around every
 * row, so no row's settings reach the next.
 */
#include "platform/session_bus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Where no session bus is named the program says so to its D-Bus clients,
// and only there: a bus the desktop named, by address or by the socket in
// the runtime directory, is left to them.
class TestSessionBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    }
    void cleanup() {
        restore("DBUS_SESSION_BUS_ADDRESS", m_savedAddress);
        restore("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    void refusesAutolaunchOnlyWithoutABus_data();
    void refusesAutolaunchOnlyWithoutABus();

private:
    // qgetenv returns a null array for an unset variable, so a null saved value restores the unset
    // state, while a set but empty value is put back as empty.
    static void restore(const char* name, const QByteArray& saved) {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
    QByteArray m_savedAddress;
    QByteArray m_savedRuntime;
};

void TestSessionBus::refusesAutolaunchOnlyWithoutABus_data() {
    QTest::addColumn<QByteArray>("address");   // null: unset
    QTest::addColumn<QString>("runtimeHolds"); // "socket", "file", "nothing", "" (unset)
    QTest::addColumn<QByteArray>("addressAfter");

    // Null, empty and "disabled:" are three different inputs: null and empty both count as no
    // address, but only null leaves the variable unset afterwards.
    const QByteArray none;
    const QByteArray refused("disabled:");
    const QByteArray named("unix:path=/run/user/1000/bus");
    QTest::newRow("address named") << named << "nothing" << named;
    QTest::newRow("address named, runtime unset") << named << "" << named;
    // No address but a socket named bus in the runtime directory: nothing is written, and the
    // variable stays unset.
    QTest::newRow("no address, the user's bus socket") << none << "socket" << none;
    QTest::newRow("empty address, the user's bus socket")
        << QByteArray("") << "socket" << QByteArray("");
    QTest::newRow("no address, no socket") << none << "nothing" << refused;
    // Only a socket counts; a regular file named bus still leads to the refusal.
    QTest::newRow("no address, a file named bus") << none << "file" << refused;
    QTest::newRow("no address, no runtime directory") << none << "" << refused;
    QTest::newRow("empty address, no socket") << QByteArray("") << "nothing" << refused;
    // An address already set to "disabled:" is kept as it is, and sessionBusNamed reports false
    // for it.
    QTest::newRow("already refused") << refused << "socket" << refused;
}

void TestSessionBus::refusesAutolaunchOnlyWithoutABus() {
    QFETCH(QByteArray, address);
    QFETCH(QString, runtimeHolds);
    QFETCH(QByteArray, addressAfter);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // The temporary directory exists in every row; only whether XDG_RUNTIME_DIR points at it
    // decides whether the bus path is there to be found.
    const QByteArray busPath = QFile::encodeName(runtime.filePath(QStringLiteral("bus")));
    int listener = -1;
    if (runtimeHolds == u"socket") {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // sun_path has a fixed size and needs room for a terminating zero; where{} zeroed it, so
        // copying only the path bytes leaves it terminated.
        QVERIFY(static_cast<size_t>(busPath.size()) < sizeof where.sun_path);
        std::memcpy(where.sun_path, busPath.constData(), static_cast<size_t>(busPath.size()));
        // The socket is bound but never listens; binding alone puts a socket-type file at the bus
        // path.
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    } else if (runtimeHolds == u"file") {
        QFile file(QString::fromLocal8Bit(busPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (runtimeHolds.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (address.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    halvecor::refuseSessionBusAutolaunch();
    // The listener is closed only after the call, so the socket file is in place while the
    // function looks for it.
    if (listener >= 0)
        ::close(listener);

    QCOMPARE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), !addressAfter.isNull());
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), addressAfter);
    // sessionBusNamed must agree with the outcome: it is false exactly when the address ended as
    // "disabled:".
    QCOMPARE(halvecor::sessionBusNamed(), addressAfter != "disabled:");
}

QTEST_GUILESS_MAIN(TestSessionBus)
#include "test_session_bus.moc"
