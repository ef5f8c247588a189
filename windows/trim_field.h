#pragma once

#include <QString>

class QLineEdit;

// Removes every leading and trailing character whose code is 32 or less
// (spaces and control characters; inner ones stay) and writes the result back
// into the field, so the user sees exactly what is checked and sent.
QString trimField(QLineEdit* field);

// The same rule on a bare text.
QString trimControlsAndSpaces(const QString& text);
