#pragma once

#include <QString>

namespace halvecor {

// Brings the program's foremost window to the front, as asked by a second
// start: once monitoring runs, the main window as a tray click does (with the
// modal window open over it); before that, the start-up window on the screen
// (intro, sign-in or registration). The activation token is the later start's
// own (empty when it had none); Wayland moves a window forward only with one.
void bringForemostWindowToFront(const QString& activationToken);

} // namespace halvecor
