// One polling step of the main window end to end (CheckSignal, history,
// display, LastId stored, both journals rewritten) against the bare
// CheckSignal call, both against the reference service on loopback.

#include "app/window_set.h"
#include "bench/bench_window.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "settings/settings_store.h"
#include "tests/support/signal_service.h"
#include "tests/support/test_environment.h"
#include "windows/UnitMain.h"
#include "windows/signal_journal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

const QString kLogin = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-password");

double median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : double(values[values.size() / 2]);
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

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// Median nanoseconds of one bare CheckSignal that returns a signal.
double bareCall(int from, int count) {
    THTTPRIO rio;
    const auto port = NS_halvecor_soap::GetHalvecorPortType(false, QString(), &rio);
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int id = from; id < from + count; ++id) {
        clock.start();
        const QString text = port->CheckSignal(kLogin, kPassword, id);
        times.push_back(clock.nsecsElapsed());
        if (text.size() <= 5)
            qFatal("no signal after %d", id);
    }
    return median(times);
}

// Median nanoseconds of one polling step, the journals reset to the size before each.
double pollingStep(int from, int count, qsizetype journalBytes, const QString& journal) {
    const QByteArray content = journalOf(journalBytes);
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int id = from; id < from + count; ++id) {
        writeFile(journal, content);
        writeFile(temporaryLogPath(), content);
        frm_Main->FLastId = id;
        clock.start();
        frm_Main->TimerTimer();
        times.push_back(clock.nsecsElapsed());
        if (frm_Main->FLastId != id + 1)
            qFatal("the step after %d received no signal", id);
    }
    return median(times);
}

// Median nanoseconds of the step's own writes, each alone: LastId into the
// store, and one journal of the given size prepended.
double storeWrite(int count) {
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        SettingsStore reg;
        reg.OpenKey(kProgramKey, true);
        reg.WriteInteger(QStringLiteral("LastId"), i);
        reg.CloseKey();
        times.push_back(clock.nsecsElapsed());
    }
    return median(times);
}

double journalWrite(int count, qsizetype journalBytes, const QString& path) {
    const QByteArray content = journalOf(journalBytes);
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        writeFile(path, content);
        clock.start();
        prependToJournal(path, QStringLiteral("EURUSD BUY 1.0850\r\nStop loss 1.0800"));
        times.push_back(clock.nsecsElapsed());
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    TestEnvironment env;
    SignalService service;
    startServiceWithSubscriber(service, kLogin, kPassword);
    const int rounds = 60;
    for (int i = 0; i < 4 * rounds + 2; ++i)
        service.admin({QStringLiteral("publish"),
                       QStringLiteral("EURUSD BUY 1.%1\r\nStop loss 1.0800, take profit 1.0950")
                           .arg(1000 + i)});

    WindowSet windows;
    startBenchWindow(kLogin, kPassword);
    const QString journal = env.path(QStringLiteral("journal.txt"));
    frm_Main->FLog = true;
    frm_Main->FLogPath = journal;

    // Warm both paths, then measure them alternately on fresh signals.
    bareCall(0, 1);
    pollingStep(1, 1, 10 * 1024, journal);
    const double bare = bareCall(2, rounds);
    const double step10k = pollingStep(2 + rounds, rounds, 10 * 1024, journal);
    const double bareAgain = bareCall(2 + 2 * rounds, rounds);
    const double step1m = pollingStep(2 + 3 * rounds, rounds, 1024 * 1024, journal);
    const double baseline = (bare + bareAgain) / 2;
    const double store = storeWrite(rounds);
    const double journal10k = journalWrite(rounds, 10 * 1024, env.path(QStringLiteral("j.txt")));

    out << "bare CheckSignal:                 " << baseline / 1e3 << " us (median)\n";
    out << "polling step, 10 KB journals:     " << step10k / 1e3 << " us (median)\n";
    out << "polling step, 1 MB journals:      " << step1m / 1e3 << " us (median)\n";
    out << "  of which LastId stored:         " << store / 1e3 << " us (median, alone)\n";
    out << "  of which one 10 KB journal:     " << journal10k / 1e3 << " us (median, alone)\n";
    out << "ratio step/bare, 10 KB journals:  " << step10k / baseline << " (target <= 1.5)\n";
    out << "ratio step/bare, 1 MB journals:   " << step1m / baseline << "\n";
    return 0;
}
