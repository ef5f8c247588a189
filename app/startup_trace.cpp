/*
 * Writes start-up timing lines to stderr when HALVECOR_STARTUP_TRACE is set. A phase times its own
 * life from constructor to destructor, and a mark writes one instant as both begin and end. An
 * application-wide event filter marks the first exposed window once, then removes and deletes
 * itself.
 */
#include "app/startup_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace halvecor {

namespace {

bool tracing() {
    // getenv, not Qt: the first phase begins before the application exists.
    static const bool enabled = std::getenv("HALVECOR_STARTUP_TRACE") != nullptr;
    return enabled;
}

double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds to milliseconds: 2 s and 500,000 ns give 2000.5.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void write(const char* name, double begin, double end) {
    std::fprintf(stderr, "halvecor-startup %s %.3f %.3f\n", name, begin, end);
}

class FirstExposure final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                startupMark("window exposed");
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
        }
        // Never consumes the event, so every window still receives its expose.
        return false;
    }
};

} // namespace

StartupPhase::StartupPhase(const char* name)
    : m_name(name) {
    if (tracing())
        m_begin = nowMs();
}

StartupPhase::~StartupPhase() {
    if (tracing())
        write(m_name, m_begin, nowMs());
}

void startupMark(const char* name) {
    if (tracing()) {
        const double now = nowMs();
        write(name, now, now);
    }
}

void traceFirstExposure(QCoreApplication& app) {
    if (tracing())
        app.installEventFilter(new FirstExposure(&app));
}

} // namespace halvecor
