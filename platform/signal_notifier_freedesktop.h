#pragma once

#include "platform/signal_notifier.h"

#include <QDBusConnection>
#include <QSet>

#include <memory>

class NotificationsProxy;

// Desktop notifications over D-Bus (org.freedesktop.Notifications), for a
// desktop without a system tray. Each announcement replaces the previous one
// instead of piling up; a click on it emits activated(). There is no icon to
// show, so tooltip, icon and visibility are only kept.
class FreedesktopSignalNotifier : public SignalNotifier {
    Q_OBJECT
public:
    explicit FreedesktopSignalNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~FreedesktopSignalNotifier() override;

    void setToolTip(const QString&) override {}
    void setIcon(const QIcon&) override {}
    void setVisible(bool) override {}
    bool hasTray() const override { return false; }
    void showBalloon(const QString& title, const QString& text) override;

private:
    void notify(const QString& title, const QString& body);
    void actionInvoked(uint id, const QString& action);

    std::unique_ptr<NotificationsProxy> m_service;
    // The server's id of the last notification: the next one replaces it.
    uint m_lastId = 0;
    // Our notifications; a click may come in after the notification closed.
    QSet<uint> m_shown;
};
