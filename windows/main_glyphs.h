#pragma once

#include <QIcon>

// The pictures of the main window: the six button glyphs (with their disabled
// look), the tray icon and the window icon.
namespace MainGlyphs {

QIcon first();
QIcon previous();
QIcon next();
QIcon last();
QIcon hide();
QIcon settings();
QIcon tray();
QIcon application();

} // namespace MainGlyphs
