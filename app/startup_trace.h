#pragma once

class QCoreApplication;

namespace halvecor {

// Where the start-up time goes, for bench/bench_startup.py. When the
// environment variable HALVECOR_STARTUP_TRACE is set, each phase writes one
// line to stderr:
//   halvecor-startup <phase> <begin> <end>
// in milliseconds of the system's monotonic clock (the clock the benchmark
// reads when it starts the process). A phase that runs more than once writes
// a line each time. Otherwise nothing is written and a phase costs one test
// of a flag.
class StartupPhase {
public:
    explicit StartupPhase(const char* name);
    ~StartupPhase();
    StartupPhase(const StartupPhase&) = delete;
    StartupPhase& operator=(const StartupPhase&) = delete;

private:
    const char* m_name;
    double m_begin = 0;
};

// A phase that ends the moment it begins.
void startupMark(const char* name);

// Marks "window exposed" when the first window of the application is first
// exposed on the screen, whichever window that is.
void traceFirstExposure(QCoreApplication& app);

} // namespace halvecor
