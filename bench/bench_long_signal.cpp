// One polling step of the main window with a very long signal (1 MB and 10 MB
// of one word) against the same step with a 100-byte signal, each step
// painted and the message log written, against the reference service on loopback.

#include "app/window_set.h"
#include "bench/bench_window.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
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

// Publishes count signals of one word of the given length; returns the first id.
int publish(SignalService& service, const QString& directory, qsizetype length, int count) {
    const QString path = directory + QStringLiteral("/signal.txt");
    int first = 0;
    for (int i = 0; i < count; ++i) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(QByteArray(length, 'x'));
        file.close();
        const QString id =
            service.admin({QStringLiteral("publish"), QStringLiteral("--file"), path}).trimmed();
        if (i == 0)
            first = id.toInt();
    }
    return first;
}

// Median nanoseconds of one step that receives a signal and paints the window.
double steps(int firstId, int count) {
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int id = firstId; id < firstId + count; ++id) {
        frm_Main->FLastId = id - 1;
        QFile::remove(temporaryLogPath()); // each step writes a log of one signal
        clock.start();
        frm_Main->TimerTimer();
        frm_Main->grab();
        times.push_back(clock.nsecsElapsed());
        if (frm_Main->FLastId != id)
            qFatal("the step after %d received no signal", id - 1);
    }
    return median(times);
}

// Median nanoseconds of the bare CheckSignal call for the same signals.
double bareCalls(int firstId, int count) {
    THTTPRIO rio;
    const auto port = NS_halvecor_soap::GetHalvecorPortType(false, QString(), &rio);
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int id = firstId; id < firstId + count; ++id) {
        clock.start();
        const QString text = port->CheckSignal(kLogin, kPassword, id - 1);
        times.push_back(clock.nsecsElapsed());
        if (text.size() <= 5)
            qFatal("no signal after %d", id - 1);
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
    const QString dir = env.path(QString());
    const int rounds = 5;
    const int small = publish(service, dir, 100, rounds + 1);
    const int mega = publish(service, dir, 1024 * 1024, rounds);
    const int tenMega = publish(service, dir, 10 * 1024 * 1024, rounds);

    WindowSet windows;
    startBenchWindow(kLogin, kPassword);

    steps(small, 1); // warm up
    const double base = steps(small + 1, rounds);
    const double step1m = steps(mega, rounds);
    const double step10m = steps(tenMega, rounds);
    const double bare1m = bareCalls(mega, rounds);
    const double bare10m = bareCalls(tenMega, rounds);

    out << "step, 100 B signal:   " << base / 1e6 << " ms (median of " << rounds << ")\n";
    out << "step, 1 MB signal:    " << step1m / 1e6 << " ms\n";
    out << "step, 10 MB signal:   " << step10m / 1e6 << " ms\n";
    out << "  of which CheckSignal: " << bare1m / 1e6 << " ms (1 MB), " << bare10m / 1e6
        << " ms (10 MB), the call alone\n";
    out << "ratio 1 MB / 100 B:   " << step1m / base << "\n";
    out << "ratio 10 MB / 100 B:  " << step10m / base << "\n";
    return 0;
}
