// Prepending one entry to a journal against copying the same file: reading it
// whole and writing the same bytes back through QSaveFile (what a prepend does
// apart from its own work), and QFile::copy to a new file. Journals of 100 KB,
// 1 MB and 10 MB, with CR LF and with LF line breaks; median of several runs.

#include "windows/signal_journal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 15;

QByteArray journalOf(qsizetype size, const QByteArray& lineBreak) {
    // "Сигнал N: покупка EURUSD по 1.0842" in Windows-1251
    const QByteArray text = QByteArray::fromHex("d1e8e3ede0eb");
    const QByteArray tail =
        QByteArray::fromHex("3a20efeeeaf3efeae0204555525553442070ee20312e30383432");
    QByteArray journal;
    journal.reserve(size + 64);
    for (int n = 0; journal.size() < size; ++n)
        journal += text + ' ' + QByteArray::number(n) + tail + lineBreak;
    return journal;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void copyThroughSaveFile(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(from));
    const QByteArray bytes = in.readAll();
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        qFatal("cannot write %s", qPrintable(to));
}

struct Method {
    std::function<void()> prepare; // untimed
    std::function<void()> work;    // timed
    std::vector<double> times = {};
};

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measure(const QTemporaryDir& dir, const char* label, qsizetype size,
             const QByteArray& lineBreak) {
    const QByteArray content = journalOf(size, lineBreak);
    const QString journal = dir.filePath(QStringLiteral("journal.log"));
    const QString copy = dir.filePath(QStringLiteral("copy.log"));
    const QString entry = QStringLiteral("Сигнал: продажа GBPUSD по 1.2710\r\nСтоп 1.2760");

    Method prepend{[&] { writeFile(journal, content); }, [&] { prependToJournal(journal, entry); }};
    Method rewrite{[&] { writeFile(journal, content); },
                   [&] { copyThroughSaveFile(journal, journal); }};
    Method fileCopy{[&] {
                        writeFile(journal, content);
                        QFile::remove(copy);
                    },
                    [&] { QFile::copy(journal, copy); }};
    // Taking turns spreads the machine's other load over all three alike.
    for (int run = 0; run < kRuns; ++run) {
        for (Method* method : {&prepend, &rewrite, &fileCopy}) {
            method->prepare();
            QElapsedTimer clock;
            clock.start();
            method->work();
            method->times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }

    const double p = median(prepend.times);
    const double r = median(rewrite.times);
    const double c = median(fileCopy.times);
    std::printf("%-14s prepend %7.2f ms | rewrite (read + QSaveFile) %7.2f ms, ratio %4.2f | "
                "QFile::copy %7.2f ms, ratio %4.2f\n",
                label, p, r, p / r, c, p / c);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary directory");

    std::printf("prepend one entry vs copy the same file, median of %d runs\n", kRuns);
    measure(dir, "100 KB, CR LF", 100 * 1024, "\r\n");
    measure(dir, "1 MB, CR LF", 1024 * 1024, "\r\n");
    measure(dir, "10 MB, CR LF", 10 * 1024 * 1024, "\r\n");
    measure(dir, "100 KB, LF", 100 * 1024, "\n");
    measure(dir, "1 MB, LF", 1024 * 1024, "\n");
    measure(dir, "10 MB, LF", 10 * 1024 * 1024, "\n");
    return 0;
}
