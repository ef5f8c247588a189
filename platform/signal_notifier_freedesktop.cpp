#include "platform/signal_notifier_freedesktop.h"

#include "notifications_proxy.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

FreedesktopSignalNotifier::FreedesktopSignalNotifier(const QDBusConnection& bus, QObject* parent)
    : SignalNotifier(parent)
    , m_service(std::make_unique<NotificationsProxy>(
          QStringLiteral("org.freedesktop.Notifications"),
          QStringLiteral("/org/freedesktop/Notifications"), bus)) {
    connect(m_service.get(), &NotificationsProxy::ActionInvoked, this,
            &FreedesktopSignalNotifier::actionInvoked);
}

FreedesktopSignalNotifier::~FreedesktopSignalNotifier() = default;

void FreedesktopSignalNotifier::showBalloon(const QString& title, const QString& text) {
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("Halvecor")}};
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть")};
    // Asynchronous: a notification service that is slow or not there (yet)
    // must not hold up the window; a failed call is simply not shown.
    auto* watcher = new QDBusPendingCallWatcher(
        m_service->Notify(QStringLiteral("Halvecor"), m_lastId, QStringLiteral("halvecor"), title,
                          balloonText(text), actions, hints, -1),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid()) {
                    m_lastId = reply.value();
                    m_shown.insert(m_lastId);
                }
                call->deleteLater();
            });
}

void FreedesktopSignalNotifier::actionInvoked(uint id, const QString& action) {
    // The signal reaches every client of the service: only our own
    // notifications count.
    if (action == QLatin1String("default") && m_shown.contains(id))
        Q_EMIT activated();
}
