/*
 * Tracks whether a tray exists. m_host follows the StatusNotifierWatcher's bus name and its
 * host-registered signal, and on xcb an XEmbedTrayWatch reports the X11 tray. A change that may
 * add a tray emits mayHaveAppeared(), queued in the XEmbed case. kind() only reads this cached
 * state, while a watcher coming up triggers an asynchronous property Get rather than a blocking
 * call.
 */
#include "platform/tray_presence.h"

#include "platform/xembed_tray_watch.h"
#include "status_notifier_watcher_proxy.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

namespace halvecor {

namespace {
constexpr auto kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr auto kWatcherPath = "/StatusNotifierWatcher";
} // namespace

TrayPresence::TrayPresence(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_watcherName(QString::fromLatin1(kWatcherService), bus,
                    QDBusServiceWatcher::WatchForRegistration |
                        QDBusServiceWatcher::WatchForUnregistration)
    , m_watcher(std::make_unique<StatusNotifierWatcherProxy>(
          QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath), bus)) {
    connect(&m_watcherName, &QDBusServiceWatcher::serviceRegistered, this,
            &TrayPresence::askForHost);
    // A vanished watcher clears the host at once, without emitting mayHaveAppeared().
    connect(&m_watcherName, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { m_host = false; });
    // A watcher can come up before its host (the panel's tray part).
    connect(m_watcher.get(), &StatusNotifierWatcherProxy::StatusNotifierHostRegistered, this,
            [this] { setHost(true); });
    // The one blocking check, made at construction; false when the bus is disconnected.
    m_host = statusNotifierHostNow();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        // Not from inside the event dispatch: the answer makes a tray icon.
        m_xembed = std::make_unique<XEmbedTrayWatch>(
            [this] { QTimer::singleShot(0, this, &TrayPresence::mayHaveAppeared); });
}

TrayPresence::~TrayPresence() = default;

TrayPresence::Kind TrayPresence::kind() const {
    if (m_host)
        return Kind::StatusNotifier;
    if (m_xembed && m_xembed->trayPresent())
        return Kind::XEmbed;
    return Kind::None;
}

bool TrayPresence::statusNotifierHostNow() const {
    // Short-circuits: with no bus nothing is called, and the host is asked only once the watcher's
    // name is registered.
    return m_bus.isConnected() &&
           m_bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)) &&
           m_watcher->isStatusNotifierHostRegistered();
}

void TrayPresence::askForHost() {
    // Not waited for: the watcher may be busy coming up.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Properties.Get takes the interface name, then the property; the watcher's interface shares
    // its service name.
    get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                call->deleteLater();
                // Can only raise m_host: an invalid reply or a false answer keeps an earlier true,
                // such as one set meanwhile by StatusNotifierHostRegistered.
                setHost(m_host || (reply.isValid() && reply.value().variant().toBool()));
            });
}

void TrayPresence::setHost(bool registered) {
    m_host = registered;
    // Emitted even when the value did not change; listeners read kind() to see what is there.
    Q_EMIT mayHaveAppeared();
}

} // namespace halvecor
