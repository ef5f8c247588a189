#pragma once

namespace halvecor {

// Whether this process has a session bus named for it: in
// DBUS_SESSION_BUS_ADDRESS, or as the user's own bus socket in
// $XDG_RUNTIME_DIR/bus (where a desktop without the variable keeps it).
[[nodiscard]] bool sessionBusNamed();

// Where no session bus is named, tells the process's D-Bus clients (libdbus
// under Qt, GIO under libsecret) that there is none. Otherwise, with DISPLAY
// set, the first of them to look would start one through X11
// (`dbus-launch --autolaunch`): a bus that nothing of the desktop uses, left
// running after the program, and a start-up that waits on it. To be called
// before any thread or D-Bus client exists.
void refuseSessionBusAutolaunch();

} // namespace halvecor
