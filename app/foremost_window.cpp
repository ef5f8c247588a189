#include "app/foremost_window.h"

#include "app/window_set.h"
#include "platform/window_activation.h"
#include "windows/UnitMain.h"
#include "windows/signal_history.h"

#include <QApplication>
#include <QWidget>

namespace halvecor {

void bringForemostWindowToFront(const QString& activationToken) {
    if (!frm_Main)
        return;
    // Monitoring runs (the window may sit in the tray): a tray click's work.
    if (frm_Main->isVisible() || frm_Main->FHistory) {
        frm_Main->restoreAndRaise(activationToken);
        return;
    }
    // Still starting: the main window must not appear before the sign-in ends.
    QWidget* front = QApplication::activeModalWidget();
    if (!front || !front->isVisible())
        return;
    if (front->isMinimized())
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
    front->show();
    bringWindowToFront(front, activationToken);
}

} // namespace halvecor
