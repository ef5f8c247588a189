#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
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

// Whether windows here come to the front only as the compositor allows
// (Wayland): no window activates itself, and the client is never told it
// was minimised.
inline bool compositorDecidesActivation() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

// Waits until the shown window is the active one. On Wayland the keyboard
// focus is the compositor's to give, and the headless one has no seat to give
// it with; there the window is made active in Qt once it is on the screen, as
// a desktop's compositor does with a window the user opened.
[[nodiscard]] inline bool waitForActiveWindow(QWidget* window) {
    if (!compositorDecidesActivation())
        return QTest::qWaitForWindowActive(window);
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QApplication::setActiveWindow(window);
    return QApplication::activeWindow() == window;
}

// A control of a window by its designer name; a missing one is a broken
// layout and ends the test run.
template <typename T> T* control(const QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control %s", qPrintable(window->objectName()), name);
    return found;
}
