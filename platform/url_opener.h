#pragma once

#include <QString>

class QWidget;

// Opens a web address in the user's browser; a failure is not reported.
void openWebPage(const QString& address);
