// libFuzzer entry for the RTF reader: any bytes at all must be read without
// a crash, a hang or a sanitizer report.

#include "rtf_reader/rtf_reader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_rtf_reader";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);

    QTextDocument document;
    loadRtf(&document,
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    document.toRawText();
    return 0;
}
