#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

// The tray icon and the announcement of a new signal. Where the desktop has a
// system tray the icon sits there and the announcement is its balloon; where
// it has none the announcement goes out as a desktop notification over D-Bus
// (org.freedesktop.Notifications). A click on the icon or on the notification
// emits activated().
class SignalNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SignalNotifier() override = default;

    virtual void setToolTip(const QString& toolTip) = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setVisible(bool visible) = 0;
    // True when the icon really sits in a tray the user can click. Asked at
    // each minimise: without a tray the window must stay minimised on the task
    // bar instead of hiding, or it could not be brought back. It can turn true
    // later, when a tray comes up after the program.
    virtual bool hasTray() const = 0;
    // Title "Halvecor", information icon, the text cut to its first 255 characters.
    virtual void showBalloon(const QString& title, const QString& text) = 0;

Q_SIGNALS:
    void activated();
};

// The tray where the desktop has one, desktop notifications otherwise (see
// ChoosingSignalNotifier: a tray that comes up later is still taken). The
// returned pointer owns it: with a parent, let the pointer go first.
std::unique_ptr<SignalNotifier> createSignalNotifier(QObject* parent = nullptr);

// What a balloon shows of a text: its first 255 characters.
QString balloonText(const QString& text);
