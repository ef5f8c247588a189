#include "windows/poll_timer.h"

PollTimer::PollTimer(QObject* parent)
    : QObject(parent) {
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PollTimer::deliver, Qt::QueuedConnection);
}

void PollTimer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void PollTimer::setInterval(int milliseconds) {
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    update();
}

// A tick posted before the timer was switched off or emptied is dropped.
void PollTimer::deliver() {
    if (isTicking())
        Q_EMIT timeout();
}

void PollTimer::update() {
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval); // (re)starts the count from now
    else
        m_timer.stop();
}
