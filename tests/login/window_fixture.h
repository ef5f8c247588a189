#pragma once

#include "app/window_set.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/signal_service.h"
#include "tests/support/store_helpers.h"
#include "tests/support/test_environment.h"
#include "tests/support/widgets.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <optional>

// One test's world as the program has it: a private home with its own
// settings file, the reference service on a loopback port, the five windows
// created the way start-up creates them, and every message box answered.
struct WindowFixture {
    TestEnvironment env;
    SignalService service;
    ModalAnswerer answerer;
    std::optional<WindowSet> windows;

    // Starts the service (unless told not to) and creates the windows.
    bool setUp(bool startService = true);
};

// Every file under the directory, read whole, concatenated.
QByteArray contentsOfAllFiles(const QString& directory);

// The application's name and font as start-up sets them.
void useProgramIdentity();
