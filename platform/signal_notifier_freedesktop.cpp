#include "platform/signal_notifier_freedesktop.h"

#include "notifications_proxy.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// For a server that reads the body as markup: the text reads as sent.
QString escapedForMarkup(QString text) {
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

} // namespace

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
    // Asked each time: the server may have changed since the last signal. A
    // server without markup shows the body as it is, entities included.
    auto* watcher = new QDBusPendingCallWatcher(m_service->GetCapabilities(), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title, body = balloonText(text)](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QStringList> capabilities = *call;
                call->deleteLater();
                // No server (yet): nothing to show this one on.
                if (capabilities.isError() &&
                    capabilities.error().type() == QDBusError::ServiceUnknown)
                    return;
                const bool markup = capabilities.isValid() &&
                                    capabilities.value().contains(QStringLiteral("body-markup"));
                notify(title, markup ? escapedForMarkup(body) : body);
            });
}

void FreedesktopSignalNotifier::notify(const QString& title, const QString& body) {
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("Halvecor")}};
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть")};
    // Asynchronous: a notification service that is slow or not there (yet)
    // must not hold up the window; a failed call is simply not shown.
    auto* watcher = new QDBusPendingCallWatcher(
        m_service->Notify(QStringLiteral("Halvecor"), m_lastId, QStringLiteral("halvecor"), title,
                          body, actions, hints, -1),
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
