#pragma once

#include "platform/signal_notifier.h"

#include <QSystemTrayIcon>

#include <memory>

namespace halvecor {
class TrayClickFilter;
}

// The icon in the system tray; the announcement is its balloon.
class TraySignalNotifier : public SignalNotifier {
    Q_OBJECT
public:
    explicit TraySignalNotifier(QObject* parent = nullptr);
    ~TraySignalNotifier() override;

    // A StatusNotifierItem tray has no balloons of its own; Qt's stand-in sends
    // the text to the notification server unescaped. The given notifier shows
    // them instead, as sent, and a click on one counts as a click on the icon.
    void announceThrough(std::unique_ptr<SignalNotifier> balloons);

    void setToolTip(const QString& toolTip) override;
    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;
    bool hasTray() const override;
    void showBalloon(const QString& title, const QString& text) override;

private:
    QSystemTrayIcon m_icon;
    std::unique_ptr<SignalNotifier> m_balloons;
    std::unique_ptr<halvecor::TrayClickFilter> m_clickUnderModal;
};
