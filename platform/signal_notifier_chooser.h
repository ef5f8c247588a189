#pragma once

#include "platform/signal_notifier.h"

#include <QIcon>

#include <functional>
#include <memory>

// Uses the tray when the desktop has one, desktop notifications otherwise.
// Started at logon, the program may come up before the tray does: told that a
// tray may have appeared, it looks again and moves to the tray when one is
// there, taking the tooltip, icon and visibility along.
class ChoosingSignalNotifier : public SignalNotifier {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<SignalNotifier>()>;
    struct Options {
        std::function<bool()> trayAvailable;
        Factory makeTray;
        Factory makeFallback;
    };

    explicit ChoosingSignalNotifier(Options options, QObject* parent = nullptr);
    ~ChoosingSignalNotifier() override;

    void setToolTip(const QString& toolTip) override;
    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;
    bool hasTray() const override;
    void showBalloon(const QString& title, const QString& text) override;

    // A tray host or watcher came up somewhere: look again, unless already in a tray.
    void trayMayHaveAppeared();

private:
    void use(std::unique_ptr<SignalNotifier> notifier);

    Options m_options;
    std::unique_ptr<SignalNotifier> m_current;
    bool m_inTray = false;
    QString m_toolTip;
    QIcon m_icon;
    bool m_visible = false;
};
