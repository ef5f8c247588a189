#pragma once

#include <QObject>
#include <QTimer>

// A periodic timer switched by Enabled and Interval, as the monitor needs it:
// it ticks only while enabled with an interval above zero (a zero-interval
// QTimer would fire on every pass of the event loop), and setting the interval
// it already has leaves a running count undisturbed. Ticks keep coming while
// the handler of an earlier one waits in a message box: each tick is posted to
// the event loop, where a nested loop delivers it too (a QTimer never fires
// again while its own handler is still running).
class PollTimer : public QObject {
    Q_OBJECT
public:
    explicit PollTimer(QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Milliseconds, as stored; values of zero or below give no ticks.
    int interval() const { return m_interval; }
    void setInterval(int milliseconds);

    bool isTicking() const { return m_timer.isActive(); }
    // Milliseconds left of the running count, -1 when not ticking.
    int remainingTime() const { return m_timer.remainingTime(); }

Q_SIGNALS:
    void timeout();

private:
    void update();
    void deliver();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 30000;
};
