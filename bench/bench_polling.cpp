// One polling step of the main window end to end against its own floor, both
// against the reference service on loopback:
// - a tick that brings no signal (the usual tick) against the bare
//   CheckSignal call that answers it, the two in close turns;
// - a tick that brings a signal (history, display, LastId stored, both
//   journals rewritten) against the bare call plus the durable writes the step
//   must make, each alone: the settings file and two journals of the same
//   size, each replaced atomically and flushed to disk. These parts take
//   turns in a new order each round, so the machine's other load falls on all
//   of them alike.
// Figures are medians of the wall time and of this thread's processor time;
// the goals are on the wall time, the processor time shows the step's own
// work apart from waiting for the disk.

#include "app/window_set.h"
#include "bench/bench_window.h"
#include "platform/private_files.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "settings/settings_file.h"
#include "tests/support/signal_service.h"
#include "tests/support/test_environment.h"
#include "windows/UnitMain.h"
#include "windows/signal_journal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

const QString kLogin = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");
// The service holds signals 1 to 3: after id 1 comes a signal, after 3 none.
constexpr int kBeforeSignal = 1;
constexpr int kNewest = 3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A journal of about the given size, in the journal's own form.
QByteArray journalOf(qsizetype bytes) {
    const QByteArray line = "EURUSD BUY 1.0850 SL 1.0800 TP 1.0950 signal text of the journal\r\n";
    QByteArray content;
    content.reserve(bytes + line.size());
    while (content.size() < bytes)
        content += line;
    return content;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Microseconds of this thread's processor time so far.
double cpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The time of each call, and the processor time it took on this thread: the
// latter leaves out waiting for the disk and the service, so the step's own
// work shows even while other programs keep the disk busy.
struct Times {
    std::vector<double> wall, cpu;
};

void timed(Times& times, const std::function<void()>& work) {
    QElapsedTimer clock;
    const double cpuBefore = cpuMicroseconds();
    clock.start();
    work();
    times.wall.push_back(double(clock.nsecsElapsed()) / 1e3);
    times.cpu.push_back(cpuMicroseconds() - cpuBefore);
}

void replaceAlone(const QString& path, const QByteArray& bytes) {
    if (!replaceFileAtomically(path, bytes))
        qFatal("cannot replace %s", qPrintable(path));
}

struct Figures {
    Times bareSignal, step, bareEmpty, tick, settings, journal, temporaryLog;
};

void measure(Figures& f, int rounds, qsizetype journalBytes, const QString& journal) {
    THTTPRIO rio;
    const auto port = NS_halvecor_soap::GetHalvecorPortType(false, QString(), &rio);
    const QByteArray content = journalOf(journalBytes);
    const QString settingsPath = SettingsFile(SettingsFile::defaultDirectory()).path();
    // What the step writes, to files of their own beside the real ones.
    const QByteArray entry = "EURUSD BUY 1.1002\r\nStop loss 1.0800, take profit 1.0950\r\n";
    const QByteArray journalAfter = entry + content;
    const QString settingsFloor = settingsPath + QStringLiteral(".floor");
    const QString journalFloor = journal + QStringLiteral(".floor");
    const QString temporaryFloor = temporaryLogPath() + QStringLiteral(".floor");

    const auto tick = [&] {
        frm_Main->FLastId = kNewest;
        timed(f.tick, [] { frm_Main->TimerTimer(); });
        if (frm_Main->FLastId != kNewest)
            qFatal("the tick received a signal");
    };
    const std::vector<std::function<void()>> parts = {
        [&] {
            timed(f.bareSignal, [&] {
                if (port->CheckSignal(kLogin, kPassword, kBeforeSignal).size() <= 5)
                    qFatal("no signal after %d", kBeforeSignal);
            });
        },
        [&] {
            writeFile(journal, content);
            writeFile(temporaryLogPath(), content);
            frm_Main->FLastId = kBeforeSignal;
            timed(f.step, [] { frm_Main->TimerTimer(); });
            if (frm_Main->FLastId != kBeforeSignal + 1)
                qFatal("the step received no signal");
        },
        [&] {
            // The settings as the step leaves them, the same bytes each time.
            const QByteArray settings = readFile(settingsPath);
            timed(f.settings, [&] { replaceAlone(settingsFloor, settings); });
            timed(f.journal, [&] { replaceAlone(journalFloor, journalAfter); });
            timed(f.temporaryLog, [&] { replaceAlone(temporaryFloor, journalAfter); });
        },
    };
    // The usual tick and its bare call in close turns (one before the other,
    // then the other way round): neither writes, so both run as warm.
    for (int round = 0; round < 4 * rounds; ++round) {
        const bool tickFirst = round % 2 == 1;
        if (tickFirst)
            tick();
        timed(f.bareEmpty, [&] {
            if (port->CheckSignal(kLogin, kPassword, kNewest).size() > 5)
                qFatal("a signal after the newest");
        });
        if (!tickFirst)
            tick();
    }

    // A new order each round, so that no part always follows the same other
    // one (the disk is still busy after the writes) and the load falls alike.
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 shuffle(20261216);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const std::size_t i : order)
            parts[i]();
    }
}

void report(const char* label, const Figures& f) {
    std::printf(
        "%s (medians of %zu rounds, ticks of %zu; wall time, and this thread's processor time)\n",
        label, f.step.wall.size(), f.tick.wall.size());
    const auto line = [](const char* what, const Times& times) {
        std::printf("  %-32s %9.1f us  %9.1f us\n", what, median(times.wall), median(times.cpu));
    };
    const auto ratio = [](const char* what, const Times& times, double wall, double cpu,
                          const char* goal) {
        const double w = median(times.wall);
        const double c = median(times.cpu);
        std::printf("  %-32s %9.1f us  %9.1f us   ratio %.2f (goal %s), processor %.2f\n", what, w,
                    c, w / wall, goal, c / cpu);
    };
    line("bare CheckSignal, no signal:", f.bareEmpty);
    ratio("tick, no signal:", f.tick, median(f.bareEmpty.wall), median(f.bareEmpty.cpu), "<= 1.2");
    line("bare CheckSignal, a signal:", f.bareSignal);
    line("settings replaced alone:", f.settings);
    line("user journal replaced alone:", f.journal);
    line("message log replaced alone:", f.temporaryLog);
    double floorWall = 0;
    double floorCpu = 0;
    for (const Times* part : {&f.bareSignal, &f.settings, &f.journal, &f.temporaryLog}) {
        floorWall += median(part->wall);
        floorCpu += median(part->cpu);
    }
    std::printf("  %-32s %9.1f us  %9.1f us\n", "floor (call + the three writes):", floorWall,
                floorCpu);
    ratio("step, a signal:", f.step, floorWall, floorCpu, "<= 1.5");
    std::printf("  the step beyond its floor:       %9.1f us  %9.1f us\n",
                median(f.step.wall) - floorWall, median(f.step.cpu) - floorCpu);
}

// The offscreen platform says for every raise that it cannot; a desktop's does not.
QtMessageHandler g_messages = nullptr;

void quietRaise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message != QLatin1String("This plugin does not support raise()"))
        g_messages(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    g_messages = qInstallMessageHandler(quietRaise);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestEnvironment env;
    SignalService service;
    startServiceWithSubscriber(service, kLogin, kPassword);
    for (int id = 1; id <= kNewest; ++id)
        service.admin({QStringLiteral("publish"),
                       QStringLiteral("EURUSD BUY 1.%1\r\nStop loss 1.0800, take profit 1.0950")
                           .arg(1000 + id)});

    WindowSet windows;
    startBenchWindow(kLogin, kPassword);
    const QString journal = env.path(QStringLiteral("journal.txt"));
    frm_Main->FLog = true;
    frm_Main->FLogPath = journal;

    Figures warmUp;
    measure(warmUp, 3, 10 * 1024, journal);
    Figures small;
    measure(small, 60, 10 * 1024, journal);
    report("10 KB journals", small);
    Figures large;
    measure(large, 30, 1024 * 1024, journal);
    report("1 MB journals", large);
    return 0;
}
