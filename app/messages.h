#pragma once

#include "app/errors.h"

#include <QString>

class QWidget;

// The application title: caption of every message box and of the error box.
inline constexpr auto kApplicationTitle = "Halvecor";

// Text of the default error box for a message: a period is appended when the
// text is not empty and its last character's code is above that of the period.
QString errorBoxText(const QString& message);

// A modal box with the given text and one OK button, captioned with the title.
void ShowMessage(const QString& text);

// The default error box: the error's innermost message, the error icon, one OK button.
void showErrorBox(const Exception& error);

// Runs an event handler's body. Whatever it throws is shown in the default
// error box and goes no further: nothing may be thrown through Qt's frames.
template <typename Body> void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (const Exception& e) {
        showErrorBox(e);
    } catch (const std::exception& e) {
        showErrorBox(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        showErrorBox(Exception());
    }
}
