/*
 * Gives a window its caption and fixed-size frame, and centres it when asked, on its own screen or
 * else the primary one. Centring uses the window's current size, so the size is set first.
 */
#include "app/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

void applyWindowFrame(QWidget* window, const QString& caption, QSize clientSize,
                      Placement placement) {
    window->setWindowTitle(caption);
    // Replacing the flags with CustomizeWindowHint keeps only the listed title-bar buttons,
    // leaving no maximise button.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(clientSize);
    window->setBackgroundRole(QPalette::Window);
    window->setAutoFillBackground(true);
    if (placement == Placement::DesktopCentre)
        centreOnDesktop(window);
}

void centreOnDesktop(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size(),
                                            screen->availableGeometry()));
}
