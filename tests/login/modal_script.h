#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Drives windows that a test opens modally (exec() does not return until they
// close). Each step waits until its window is the active modal widget and is
// visible, then runs its action once; steps run in the order given. Polled
// from a short timer, so it acts inside whatever nested event loop is current.
class ModalScript : public QObject {
    Q_OBJECT
public:
    explicit ModalScript(QObject* parent = nullptr);

    void when(QWidget* window, std::function<void()> action);

    // How many steps have run.
    int stepsRun() const { return m_run; }
    bool finished() const { return m_steps.isEmpty(); }

private:
    void poll();

    struct Step {
        QWidget* window;
        std::function<void()> action;
    };
    QTimer m_timer;
    QList<Step> m_steps;
    int m_run = 0;
};
