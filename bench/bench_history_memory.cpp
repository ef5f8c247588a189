// Resident size of the program with 10,000 signals in the main window's
// history against its size with the first one, each appended the way a
// received signal is (history, display, counter, buttons).

#include "app/window_set.h"
#include "bench/bench_window.h"
#include "tests/support/signal_service.h"
#include "tests/support/test_environment.h"
#include "windows/UnitMain.h"
#include "windows/signal_history.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    TestEnvironment env;
    SignalService service;
    if (!service.start())
        qFatal("the reference service did not start");
    service.admin({QStringLiteral("add-user"), QStringLiteral("bench"), QStringLiteral("pw"),
                   QStringLiteral("--balance"), QStringLiteral("100"), QStringLiteral("--account"),
                   QStringLiteral("1001")});
    WindowSet windows;
    startBenchWindow(QStringLiteral("bench"), QStringLiteral("pw"));

    // A signal of typical size: the id line and a few lines of text.
    const auto signal = [](int id) {
        return QStringLiteral("%1\r\nEURUSD BUY 1.%2\r\nStop loss 1.0800\r\nTake profit 1.0950\r\n"
                              "Comment: entry on the breakout of the morning range")
            .arg(id)
            .arg(1000 + id % 9000);
    };
    frm_Main->FHistory->append(signal(1));
    QCoreApplication::processEvents();
    const long first = residentKilobytes();
    for (int id = 2; id <= 10000; ++id)
        frm_Main->FHistory->append(signal(id));
    QCoreApplication::processEvents();
    const long last = residentKilobytes();

    out << "VmRSS after the first signal:   " << first << " kB\n";
    out << "VmRSS after 10,000 signals:     " << last << " kB\n";
    out << "growth:                         " << (last - first) << " kB, ratio "
        << double(last) / double(first) << "\n";
    return 0;
}
