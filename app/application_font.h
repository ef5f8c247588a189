#pragma once

#include <QFont>

// Tahoma at 8 points (11 pixels at 96 dpi) where it is installed, a close
// sans-serif otherwise.
QFont tahoma(int pixelSize = 11);
