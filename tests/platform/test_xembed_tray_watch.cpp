// The XEmbed tray's coming up, on a real X server (the test runs under
// xvfb-run): this test takes the tray selection as a tray host does, from a
// connection of its own, and announces it to the root window.

#include "platform/xembed_tray_watch.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Another client on the same display, in the tray host's place.
class TrayHost {
public:
    TrayHost()
        : m_connection(xcb_connect(nullptr, &m_screenNumber)) {}
    ~TrayHost() { xcb_disconnect(m_connection); }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    // Owns _NET_SYSTEM_TRAY_S<n>; with announce, tells the root window.
    void takeSelection(bool announce) {
        xcb_screen_t* screen = screenData();
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + std::to_string(m_screenNumber));
        xcb_set_selection_owner(m_connection, window, selection, XCB_CURRENT_TIME);
        if (announce) {
            xcb_client_message_event_t manager{};
            manager.response_type = XCB_CLIENT_MESSAGE;
            manager.format = 32;
            manager.window = screen->root;
            manager.type = atom("MANAGER");
            manager.data.data32[0] = XCB_CURRENT_TIME;
            manager.data.data32[1] = selection;
            manager.data.data32[2] = window;
            xcb_send_event(m_connection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&manager));
        }
        xcb_flush(m_connection);
    }

private:
    xcb_screen_t* screenData() {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber; ++i)
            xcb_screen_next(&it);
        return it.data;
    }

    xcb_atom_t atom(const std::string& name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection,
                xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
                nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    int m_screenNumber = 0;
    xcb_connection_t* m_connection;
};

} // namespace

class TestXEmbedTrayWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void trayComingUp();
};

void TestXEmbedTrayWatch::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// A selection taken without a word is seen when asked; the announcement of
// another one (the panel restarting) is heard without asking.
void TestXEmbedTrayWatch::trayComingUp() {
    int announced = 0;
    halvecor::XEmbedTrayWatch watch([&announced] { ++announced; });
    QVERIFY(!watch.trayPresent());

    TrayHost silent;
    QVERIFY(silent.connected());
    silent.takeSelection(false);
    QTRY_VERIFY(watch.trayPresent());
    QCOMPARE(announced, 0);

    TrayHost panel;
    QVERIFY(panel.connected());
    panel.takeSelection(true);
    QTRY_COMPARE(announced, 1);
    QVERIFY(watch.trayPresent());
}

QTEST_MAIN(TestXEmbedTrayWatch)
#include "test_xembed_tray_watch.moc"
