/*
 * A 5 ms timer calls poll, which runs the front step only when its window is the active, on-screen
 * modal widget.
 */
#include "tests/login/modal_script.h"

#include "tests/support/widgets.h"

#include <QApplication>
#include <QWidget>

ModalScript::ModalScript(QObject* parent)
    : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer.start(5);
}

void ModalScript::when(QWidget* window, std::function<void()> action) {
    m_steps.append({window, std::move(action)});
}

void ModalScript::poll() {
    if (m_steps.isEmpty())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal != m_steps.first().window || !onScreen(modal))
        return;
    // The step is removed before its action runs, so a nested loop started inside it moves on to
    // the next step.
    const Step step = m_steps.takeFirst();
    ++m_run;
    step.action();
}
