#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

namespace halvecor {

// An X11 (XEmbed) tray: present while some client owns a _NET_SYSTEM_TRAY_S<n>
// selection. A tray that takes the selection announces itself with a MANAGER
// message to the root window, which Qt already listens on; that message is
// caught here, so nothing has to poll for a panel that comes up late.
class XEmbedTrayWatch final : public QAbstractNativeEventFilter {
public:
    // For the xcb platform only. appeared runs inside the event dispatch.
    explicit XEmbedTrayWatch(std::function<void()> appeared);
    ~XEmbedTrayWatch() override;
    XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
    XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

    [[nodiscard]] bool trayPresent() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_manager = 0;
    // One selection per screen of the display.
    std::vector<uint32_t> m_selections;
    std::function<void()> m_appeared;
};

} // namespace halvecor
