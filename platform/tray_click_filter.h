#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

class QSystemTrayIcon;

namespace halvecor {

// A click on an X11 (XEmbed) tray icon while a modal window is open. Qt
// drops mouse input to every window a modal window blocks, the tray icon's
// own among them, yet a click on the icon must still bring the modal window
// to the front. So the click is caught before Qt drops it: a left-button
// release on the icon's window while a modal window is open.
class TrayClickFilter final : public QAbstractNativeEventFilter {
public:
    TrayClickFilter(const QSystemTrayIcon& icon, std::function<void()> clicked);
    ~TrayClickFilter() override;
    TrayClickFilter(const TrayClickFilter&) = delete;
    TrayClickFilter& operator=(const TrayClickFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QSystemTrayIcon& m_icon;
    std::function<void()> m_clicked;
};

} // namespace halvecor
