#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures built into the program, drawn from their SVG sources in
// resources.qrc (under ":/halvecor/svg/") at the device pixel ratio they are
// shown at. Icons are drawn when first painted, not when made. Each function
// makes sure the resources are registered, which a static library cannot do
// on its own; code that opens the qrc paths directly calls initPictures() first.

// The glyphs of the main window's image buttons.
enum class Glyph {
    First,    // SpeedButton1, "К первому"
    Previous, // SpeedButton2, "Предыдущий"
    Next,     // SpeedButton3, "Следующий"
    Last,     // SpeedButton4, "К последнему"
    Hide,     // SpeedButton5, "Спрятать окно"
    Settings, // SpeedButton6, "Настройки"
};

void initPictures();

// The application's icon, 16 to 256 pixels.
QIcon applicationIcon();

// The tray icon, drawn to stay readable at 16 to 24 pixels.
QIcon trayIcon();

// A button glyph of 20 × 20 pixels, with its own greyed look for a disabled
// button.
QIcon glyphIcon(Glyph glyph);

// The welcome window's illustration: 120 × 150 pixels with transparency,
// drawn at the given device pixel ratio.
QPixmap introPicture(qreal devicePixelRatio = 1.0);
