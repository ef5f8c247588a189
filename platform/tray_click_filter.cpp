#include "platform/tray_click_filter.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xproto.h>

namespace halvecor {

TrayClickFilter::TrayClickFilter(const QSystemTrayIcon& icon, std::function<void()> clicked)
    : m_icon(icon)
    , m_clicked(std::move(clicked)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TrayClickFilter::~TrayClickFilter() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayClickFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    uint32_t button = 0;
    xcb_window_t window = XCB_WINDOW_NONE;
    if (type == XCB_BUTTON_RELEASE) {
        const auto* release = static_cast<const xcb_button_release_event_t*>(message);
        button = release->detail;
        window = release->event;
    } else if (type == XCB_GE_GENERIC) {
        // Qt reads the mouse through XInput 2 where the server has it.
        const auto* release = static_cast<const xcb_input_button_release_event_t*>(message);
        if (release->event_type != XCB_INPUT_BUTTON_RELEASE)
            return false;
        button = release->detail;
        window = release->event;
    } else {
        return false;
    }
    // Without a modal window Qt delivers the click itself.
    if (button != XCB_BUTTON_INDEX_1 || !QApplication::activeModalWidget() || !m_icon.isVisible())
        return false;
    // The icon's window sits inside the tray host, where Qt does not know
    // its place on the screen: it is found by its window instead.
    const QWidget* target = QWidget::find(window);
    if (!target || (!target->inherits("QSystemTrayIconSys") &&
                    target->objectName() != QLatin1String("QSystemTrayIconSys")))
        return false;
    // Not from inside the event dispatch: the handler opens and raises windows.
    QTimer::singleShot(0, QCoreApplication::instance(), m_clicked);
    return false;
}

} // namespace halvecor
