#pragma once

#include "app/window_set.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/signal_service.h"
#include "tests/support/test_environment.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>

class SettingsStore;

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

// Opens the program key of the store for the caller and closes it afterwards,
// as the windows do.
void withStore(const std::function<void(SettingsStore&)>& use);

// Every file under the directory, read whole, concatenated.
QByteArray contentsOfAllFiles(const QString& directory);

// A control of a window, by its designer name; a missing one ends the test run.
template <typename T> T* control(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control %s", qPrintable(window->objectName()), name);
    return found;
}

// The application's name and font as start-up sets them.
void useProgramIdentity();
