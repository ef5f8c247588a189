/*
 * Defers close requests that arrive during a press. done() only stores the result while
 * m_pressDepth is above zero. closeIfAsked(), called after each press, applies the last stored
 * result once the depth is back to zero.
 */
#include "windows/press_dialog.h"

#include <QKeyEvent>

PressDialog::PressDialog(QWidget* parent)
    : QDialog(parent) {}

PressDialog::~PressDialog() = default;

void PressDialog::done(int result) {
    if (m_pressDepth > 0) {
        m_pendingResult = result;
        return;
    }
    QDialog::done(result);
}

void PressDialog::closeIfAsked() {
    if (m_pressDepth > 0 || !m_pendingResult)
        return;
    const int result = *std::exchange(m_pendingResult, std::nullopt);
    QDialog::done(result);
}

void PressDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is ignored, so no reject happens.
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
