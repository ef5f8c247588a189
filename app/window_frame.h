#pragma once

#include <QSize>

class QWidget;

// Where a window first appears.
enum class Placement { DesktopCentre, SystemDefault };

// The frame all five windows share: fixed client size, a title bar with the
// system menu, minimise and close buttons only, the dialog background.
void applyWindowFrame(QWidget* window, const QString& caption, QSize clientSize,
                      Placement placement);

// Places a window in the middle of the screen it will appear on.
void centreOnDesktop(QWidget* window);
