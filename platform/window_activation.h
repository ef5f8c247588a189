#pragma once

#include <QString>

class QWidget;

namespace halvecor {

// Brings a window to the front with the keyboard focus, as far as the
// windowing system lets a program do that by itself. X11 window managers
// mostly oblige. A Wayland compositor moves a window forward only for an
// activation token that came from the user's own action (a launcher hands one
// to the program it starts, and a later start passes its own on); without one
// it may refuse, and the window then asks for the user's attention instead.
// Nothing here fails: what the compositor refuses is simply not done.
void bringWindowToFront(QWidget* window, const QString& activationToken = QString());

// A token as compositors issue them: at most 256 printable ASCII characters,
// no spaces. Anything else handed over is not passed on.
[[nodiscard]] bool isActivationToken(const QString& token);

} // namespace halvecor
