/*
 * Polls every 5 ms for the active modal widget. A message box is recorded and clicked with the
 * next queued answer, or with a fallback button. A QFileDialog gets the next queued action
 * instead. The timer also fires inside the modal's own nested event loop, which is how a blocking
 * dialog gets answered.
 */
#include "tests/support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(QObject* parent)
    : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(5);
}

void ModalAnswerer::answerNext(QMessageBox::StandardButton button) {
    m_answers.append(button);
}

void ModalAnswerer::onNextDialog(std::function<void(QWidget*)> action) {
    m_dialogActions.append(std::move(action));
}

QStringList ModalAnswerer::texts() const {
    QStringList result;
    for (const Box& box : m_boxes)
        result.append(box.text);
    return result;
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal that is not yet shown, or is already hidden, is left for a later tick.
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->objectName()});
        QAbstractButton* button = nullptr;
        if (!m_answers.isEmpty())
            button = box->button(m_answers.takeFirst());
        // A queued answer the box does not have yields null, so the default button is used, then
        // the first button; a box with no buttons stays open.
        if (!button)
            button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                          : box->buttons().value(0);
        if (button)
            button->click();
        return;
    }
    if (!m_dialogActions.isEmpty() && modal->inherits("QFileDialog"))
        m_dialogActions.takeFirst()(modal);
}
