#pragma once

#include "platform/signal_notifier.h"

#include <QIcon>
#include <QTimer>

#include <functional>
#include <memory>

// Uses the tray when the desktop has one, desktop notifications otherwise.
// Started at logon, the program may come up before the tray does: while there
// is none it keeps looking for a while and moves to the tray when it appears,
// taking the tooltip, icon and visibility along.
class ChoosingSignalNotifier : public SignalNotifier {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SignalNotifier>()>;
    struct Options {
        std::function<bool()> trayAvailable;
        Factory makeTray;
        Factory makeFallback;
        int recheckIntervalMs = 2000;
        int rechecks = 15;
    };

    explicit ChoosingSignalNotifier(Options options, QObject* parent = nullptr);
    ~ChoosingSignalNotifier() override;

    void setToolTip(const QString& toolTip) override;
    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;
    bool hasTray() const override;
    void showBalloon(const QString& title, const QString& text) override;

    // Still looking for a tray to appear.
    bool isWatchingForTray() const { return m_recheck.isActive(); }

private:
    void use(std::unique_ptr<SignalNotifier> notifier);
    void recheck();

    Options m_options;
    std::unique_ptr<SignalNotifier> m_current;
    QTimer m_recheck;
    int m_rechecksDone = 0;
    QString m_toolTip;
    QIcon m_icon;
    bool m_visible = false;
};
