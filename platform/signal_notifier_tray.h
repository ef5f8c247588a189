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

    void setToolTip(const QString& toolTip) override;
    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;
    bool hasTray() const override;
    void showBalloon(const QString& title, const QString& text) override;

private:
    QSystemTrayIcon m_icon;
    std::unique_ptr<halvecor::TrayClickFilter> m_clickUnderModal;
};
