// How the RTF reader's time grows with its input. Each kind of input is read
// at a base size and at 8 times that size; the printed ratio of time per
// byte (large / base) stays near 1 when reading is linear. Times are the
// thread's CPU time, the best of five runs.

#include "rtf_reader/rtf_reader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

namespace {

// The thread's own CPU time: other work on a shared machine shows in the
// wall clock, much less here.
qint64 threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The best of a few runs, in nanoseconds.
qint64 timeLoad(const QByteArray& rtf) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 5; ++run) {
        QTextDocument document;
        const qint64 start = threadNanoseconds();
        loadRtf(&document, rtf);
        best = std::min(best, threadNanoseconds() - start);
    }
    return best;
}

QByteArray repeated(const QByteArray& head, const QByteArray& unit, int count,
                    const QByteArray& tail) {
    QByteArray out = head;
    out.reserve(head.size() + unit.size() * count + tail.size());
    for (int i = 0; i < count; ++i)
        out += unit;
    return out + tail;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QByteArray header = R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fcharset204 Tahoma;}})"
                              R"({\colortbl;\red23\green63\blue116;})";
    struct Case {
        const char* name;
        std::function<QByteArray(int)> make;
        int base;
    };
    const Case cases[] = {
        {"formatted paragraphs",
         [&](int n) -> QByteArray {
             return repeated(header,
                             R"(\pard\sa100 \'cf\'f0\'e8\'e2\'e5\'f2 {\b bold} {\i\cf1 it} \u1044?)"
                             R"( text\par)",
                             n, "}");
         },
         2000},
        {"bulleted list",
         [&](int n) -> QByteArray {
             return repeated(
                 header, R"(\pard{\pntext\'b7\tab}{\*\pn\pnlvlblt}\fi-240\li480 item\par)", n, "}");
         },
         2000},
        {"one long paragraph",
         [&](int n) -> QByteArray {
             return repeated(header, R"(word {\b bold} \'cf\'f0 )", n, "\\par}");
         },
         4000},
        {"table rows",
         [&](int n) -> QByteArray {
             return repeated(header,
                             R"(\trowd\trgaph108\clbrdrt\brdrs\brdrw10 \cellx2000\cellx4000)"
                             R"(\intbl cell {\b one}\cell two\cell\row)",
                             n, "\\pard}");
         },
         300},
        // Kept under the reader's paragraph limit, past which the rest is dropped.
        {"empty paragraphs",
         [&](int n) -> QByteArray { return repeated(header, R"(\par )", n, "}"); }, 2000},
        {"skipped destinations",
         [&](int n) -> QByteArray {
             return repeated(header, R"({\*\unknown {\x a}{\y b}})", n, "}");
         },
         5000},
        {"deep nesting", [&](int n) -> QByteArray { return header + QByteArray(n, '{') + "x}"; },
         100000},
        {"endless control word",
         [&](int n) -> QByteArray { return header + '\\' + QByteArray(n, 'a') + " x}"; }, 200000},
        {"picture hex",
         [&](int n) -> QByteArray {
             return header + "{\\pict\\pngblip " + QByteArray(n, 'a') + "}}";
         },
         200000},
    };

    std::printf("%-24s %12s %12s %10s\n", "input", "base ns/B", "8x ns/B", "ratio");
    for (const Case& c : cases) {
        const QByteArray small = c.make(c.base);
        const QByteArray large = c.make(c.base * 8);
        const double perByteSmall = double(timeLoad(small)) / small.size();
        const double perByteLarge = double(timeLoad(large)) / large.size();
        std::printf("%-24s %12.1f %12.1f %10.2f\n", c.name, perByteSmall, perByteLarge,
                    perByteLarge / perByteSmall);
    }
    return 0;
}
