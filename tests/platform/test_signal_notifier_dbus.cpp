// Desktop notifications against a notification server of the test's own on a
// private session bus (the test runs under dbus-run-session).

#include "platform/signal_notifier_freedesktop.h"
#include "platform/signal_notifier_tray.h"
#include "platform/tray_presence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr auto kService = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";

// Answers Notify as a notification server does and records each call.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Call> calls;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return replacesId != 0 ? replacesId : m_nextId++;
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);

private:
    uint m_nextId = 41;
};

// A StatusNotifierItem tray's watcher, as a panel puts it on the bus.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered MEMBER hostRegistered)
public:
    bool hostRegistered = false;

Q_SIGNALS:
    void StatusNotifierHostRegistered();
};

} // namespace

class TestSignalNotifierDbus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void notifyArguments_data();
    void notifyArguments();
    void replacesPreviousNotification();
    void clickOnNotification();
    void serviceComingUpLater();
    void statusNotifierTrayBalloon();
    void statusNotifierTrayComingUp();

private:
    bool startServer();
    void stopServer();

    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<QDBusConnection> m_serverBus;
};

bool TestSignalNotifierDbus::startServer() {
    m_server = std::make_unique<FakeNotificationServer>();
    m_serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")));
    return m_serverBus->isConnected() &&
           m_serverBus->registerObject(QString::fromLatin1(kPath), m_server.get(),
                                       QDBusConnection::ExportAllSlots |
                                           QDBusConnection::ExportAllSignals) &&
           m_serverBus->registerService(QString::fromLatin1(kService));
}

void TestSignalNotifierDbus::stopServer() {
    if (m_serverBus) {
        m_serverBus->unregisterService(QString::fromLatin1(kService));
        m_serverBus->unregisterObject(QString::fromLatin1(kPath));
        m_serverBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
    }
    m_server.reset();
}

void TestSignalNotifierDbus::init() {
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session");
    if (!startServer())
        QSKIP("the notification service's name is taken: run under dbus-run-session");
}

void TestSignalNotifierDbus::cleanup() {
    stopServer();
}

void TestSignalNotifierDbus::notifyArguments_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    const QString long255 = QString(250, QLatin1Char('x')) + QStringLiteral("Сигна");
    QTest::newRow("short") << true << "Покупка EURUSD\r\nпо 1.0842"
                           << "Покупка EURUSD\r\nпо 1.0842";
    QTest::newRow("longer than 255") << true << long255 + QStringLiteral("л и дальше") << long255;
    // A markup server would read these as a tag and an entity.
    QTest::newRow("markup server") << true << "BUY < 1.0850 & SL <b>x</b> &amp;"
                                   << "BUY &lt; 1.0850 &amp; SL &lt;b&gt;x&lt;/b&gt; &amp;amp;";
    QTest::newRow("plain server") << false << "BUY < 1.0850 & SL <b>x</b> &amp;"
                                  << "BUY < 1.0850 & SL <b>x</b> &amp;";
    // Cut first: an entity is never cut in half.
    QTest::newRow("markup, cut at 255") << true << QString(254, u'x') + QStringLiteral("&<")
                                        << QString(254, u'x') + QStringLiteral("&amp;");
}

void TestSignalNotifierDbus::notifyArguments() {
    QFETCH(bool, markup);
    QFETCH(QString, text);
    QFETCH(QString, body);
    if (!markup)
        m_server->capabilities.removeAll(QStringLiteral("body-markup"));

    FreedesktopSignalNotifier notifier(QDBusConnection::sessionBus());
    QVERIFY(!notifier.hasTray());
    notifier.showBalloon(QStringLiteral("Halvecor"), text);
    QTRY_COMPARE(m_server->calls.size(), 1);

    const FakeNotificationServer::Call& call = m_server->calls.first();
    QCOMPARE(call.appName, QStringLiteral("Halvecor"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.appIcon, QStringLiteral("halvecor"));
    QCOMPARE(call.summary, QStringLiteral("Halvecor"));
    QCOMPARE(call.body, body);
    QCOMPARE(call.actions, QStringList({QStringLiteral("default"), QStringLiteral("Открыть")}));
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("Halvecor"));
    QCOMPARE(call.expireTimeout, -1);
}

// Signals replace one another instead of piling up.
void TestSignalNotifierDbus::replacesPreviousNotification() {
    FreedesktopSignalNotifier notifier(QDBusConnection::sessionBus());
    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("first"));
    QTRY_COMPARE(m_server->calls.size(), 1);
    // A click on it is taken only once the server's answer (id 41) is in.
    Q_EMIT m_server->ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);

    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("second"));
    QTRY_COMPARE(m_server->calls.size(), 2);
    QCOMPARE(m_server->calls[1].replacesId, 41u);
    QCOMPARE(m_server->calls[1].body, QStringLiteral("second"));
}

void TestSignalNotifierDbus::clickOnNotification() {
    FreedesktopSignalNotifier notifier(QDBusConnection::sessionBus());
    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("signal"));
    QTRY_COMPARE(m_server->calls.size(), 1);

    // Delivered in the order sent, after the answer to Notify: when the last
    // one has arrived, the others have been seen too.
    Q_EMIT m_server->ActionInvoked(7, QStringLiteral("default")); // another program's
    Q_EMIT m_server->ActionInvoked(41, QStringLiteral("dismiss"));
    Q_EMIT m_server->ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);
    Q_EMIT m_server->ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 2);
}

// At logon the notification service may come up after the program: what was
// announced before is lost, what comes after is shown, and clicks work.
void TestSignalNotifierDbus::serviceComingUpLater() {
    stopServer();
    FreedesktopSignalNotifier notifier(QDBusConnection::sessionBus());
    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("too early"));
    // A round trip on the same connection: the bus has answered the call above by now.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(kService)));

    QVERIFY(startServer());
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("signal"));
    QTRY_COMPARE(m_server->calls.size(), 1);
    QCOMPARE(m_server->calls.first().body, QStringLiteral("signal"));
    QCOMPARE(m_server->calls.first().replacesId, 0u);

    Q_EMIT m_server->ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);
}

// A StatusNotifierItem tray has no balloons: the notification server shows
// them, as it does without a tray, and a click on one is a click on the icon.
void TestSignalNotifierDbus::statusNotifierTrayBalloon() {
    TraySignalNotifier notifier;
    notifier.announceThrough(
        std::make_unique<FreedesktopSignalNotifier>(QDBusConnection::sessionBus()));
    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("BUY < 1.0850 & SL <b>"));
    QTRY_COMPARE(m_server->calls.size(), 1);
    QCOMPARE(m_server->calls.first().summary, QStringLiteral("Halvecor"));
    QCOMPARE(m_server->calls.first().body, QStringLiteral("BUY &lt; 1.0850 &amp; SL &lt;b&gt;"));

    Q_EMIT m_server->ActionInvoked(41, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);
}

// The panel comes up after the program: its watcher first, its host later.
void TestSignalNotifierDbus::statusNotifierTrayComingUp() {
    using halvecor::TrayPresence;
    TrayPresence presence(QDBusConnection::sessionBus());
    QSignalSpy appeared(&presence, &TrayPresence::mayHaveAppeared);
    QCOMPARE(presence.kind(), TrayPresence::Kind::None);

    FakeStatusNotifierWatcher watcher;
    QDBusConnection panel =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-panel"));
    QVERIFY(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                 QDBusConnection::ExportAllProperties |
                                     QDBusConnection::ExportAllSignals));
    QVERIFY(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QTRY_COMPARE(appeared.size(), 1);
    QCOMPARE(presence.kind(), TrayPresence::Kind::None); // no host yet

    watcher.hostRegistered = true;
    Q_EMIT watcher.StatusNotifierHostRegistered();
    QTRY_COMPARE(appeared.size(), 2);
    QCOMPARE(presence.kind(), TrayPresence::Kind::StatusNotifier);

    panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-panel"));
}

QTEST_MAIN(TestSignalNotifierDbus)
#include "test_signal_notifier_dbus.moc"
