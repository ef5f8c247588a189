#pragma once

#include "platform/signal_notifier.h"
#include "platform/signal_sound.h"
#include "windows/main_window_services.h"

#include <QStringList>

#include <functional>

// Records, in order, what the main window asked of the outside world: "balloon",
// "sound <file>", "open <address>". onEvent runs at the moment of each request,
// so a test can look at the window's state right then.
class OutsideWorld {
public:
    QStringList events;
    std::function<void(const QString& event)> onEvent;

    void record(const QString& event);
};

// A tray icon or notifier that records what it is told; the test clicks it.
// Without a world it only keeps its own record.
class FakeNotifier : public SignalNotifier {
    Q_OBJECT
public:
    struct Balloon {
        QString title;
        QString text;
    };

    FakeNotifier(OutsideWorld* world, bool tray)
        : m_world(world)
        , m_tray(tray) {}
    explicit FakeNotifier(bool tray)
        : FakeNotifier(nullptr, tray) {}

    void setToolTip(const QString& toolTip) override { m_toolTip = toolTip; }
    void setIcon(const QIcon& icon) override { m_hasIcon = !icon.isNull(); }
    void setVisible(bool visible) override { m_visible = visible; }
    bool hasTray() const override { return m_tray; }
    void showBalloon(const QString& title, const QString& text) override;

    // A click on the icon.
    void click() { Q_EMIT activated(); }

    QString toolTip() const { return m_toolTip; }
    bool hasIcon() const { return m_hasIcon; }
    bool isVisible() const { return m_visible; }
    const QList<Balloon>& balloons() const { return m_balloons; }
    // Each balloon as "title|text".
    QStringList balloonTexts() const;

private:
    OutsideWorld* m_world;
    bool m_tray;
    QString m_toolTip;
    bool m_hasIcon = false;
    bool m_visible = false;
    QList<Balloon> m_balloons;
};

class FakeSound : public SignalSound {
public:
    explicit FakeSound(OutsideWorld* world)
        : m_world(world) {}
    void play(const QString& fileName) override { m_world->record(u"sound " + fileName); }
    bool isPlaying() const override { return false; }

private:
    OutsideWorld* m_world;
};

// Fakes for all three, recording into the world; the notifier sits in a tray or not.
MainWindowServices fakeServices(OutsideWorld* world, bool tray, FakeNotifier** notifier);
