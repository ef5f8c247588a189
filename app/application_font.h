#pragma once

#include <QFont>

// Makes Tahoma available where fontconfig does not know it: Debian ships a
// metric-compatible Tahoma with Wine (fonts-wine) outside fontconfig's paths.
// Needs a QGuiApplication.
void registerTahoma();

// Tahoma at 8 points (11 pixels at 96 dpi) where it is installed, a close
// sans-serif otherwise.
QFont tahoma(int pixelSize = 11);
