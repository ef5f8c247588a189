#pragma once

#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

// Whether the window is really on the screen: its platform window is shown.
// A widget reports isVisible() already while its show handler runs, before
// that.
inline bool onScreen(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle && handle->isVisible();
}

// A control of a window by its designer name; a missing one is a broken
// layout and ends the test run.
template <typename T> T* control(const QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control %s", qPrintable(window->objectName()), name);
    return found;
}
