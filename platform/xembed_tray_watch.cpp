/*
 * Tells whether an XEmbed system tray runs on the X display and calls back when one starts. The
 * constructor takes Qt's xcb connection, interns the MANAGER atom and one _NET_SYSTEM_TRAY_S<n>
 * selection atom per screen, and installs itself as a native event filter. trayPresent asks the
 * server who owns each selection, and nativeEventFilter watches for a tray's announcement. On
 * another platform the connection stays null and the selection list empty, so trayPresent answers
 * false and no filter is installed.
 */
#include "platform/xembed_tray_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace halvecor {

namespace {

// Blocks for a round trip to the server. With only_if_exists 0 the server creates the atom if it
// does not exist yet, and a failed request yields XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

XEmbedTrayWatch::XEmbedTrayWatch(std::function<void()> appeared)
    : m_appeared(std::move(appeared)) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    m_manager = internAtom(m_connection, "MANAGER");
    // A display with two screens gets _NET_SYSTEM_TRAY_S0 and _NET_SYSTEM_TRAY_S1.
    const int screens = xcb_setup_roots_length(xcb_get_setup(m_connection));
    for (int screen = 0; screen < screens; ++screen)
        m_selections.push_back(
            internAtom(m_connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen)));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayWatch::~XEmbedTrayWatch() {
    // Removes the filter only when the constructor installed it, and only while the application
    // object still exists.
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XEmbedTrayWatch::trayPresent() const {
    for (const xcb_atom_t selection : m_selections) {
        if (selection == XCB_ATOM_NONE)
            continue;
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
            &std::free);
        // The first owned selection answers the question; atoms that failed to intern are skipped
        // above.
        if (reply && reply->owner != XCB_WINDOW_NONE)
            return true;
    }
    return false;
}

bool XEmbedTrayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client, as a MANAGER message is, so it is masked
    // off before the type is compared.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // In a MANAGER message, data32[1] holds the selection that the new owner took.
    if (client->type != m_manager || client->format != 32 ||
        std::find(m_selections.begin(), m_selections.end(), client->data.data32[1]) ==
            m_selections.end())
        return false;
    m_appeared();
    // The event is never consumed, so Qt still handles it.
    return false;
}

} // namespace halvecor
