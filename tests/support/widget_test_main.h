#pragma once

#include "platform/application_end.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN for the widget tests, which run on Wayland as well: the test
// object and what it holds are gone before the process ends, and the ending
// goes the way the program's own does.
#define HALVECOR_WIDGET_TEST_MAIN(TestObject)                                                      \
    int main(int argc, char* argv[]) {                                                             \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        int exitCode = 0;                                                                          \
        {                                                                                          \
            TestObject test;                                                                       \
            exitCode = QTest::qExec(&test, argc, argv);                                            \
        }                                                                                          \
        return halvecor::endApplication(exitCode);                                                 \
    }
