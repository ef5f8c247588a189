#include "platform/window_activation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace halvecor {

namespace {

constexpr qsizetype kMaxTokenLength = 256;
constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool isActivationToken(const QString& token) {
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    for (const QChar c : token) {
        if (c.unicode() <= u' ' || c.unicode() > u'~')
            return false;
    }
    return true;
}

void bringWindowToFront(QWidget* window, const QString& activationToken) {
    window->raise();
    if (!onWayland()) {
        window->activateWindow();
        return;
    }
    // Qt's Wayland plugin takes the token from the environment when the window
    // asks to be activated.
    const bool withToken = isActivationToken(activationToken);
    if (withToken)
        qputenv(kTokenVariable, activationToken.toLatin1());
    window->activateWindow();
    // Spent or refused, it must not reach a program we start later (the browser).
    if (withToken)
        qunsetenv(kTokenVariable);
    // Where the compositor keeps the focus elsewhere: at least mark the window.
    QApplication::alert(window);
}

} // namespace halvecor
