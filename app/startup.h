#pragma once

#include <functional>

// The whole start-up sequence and the message loop; returns the exit code,
// which is 0 in every case. Errors that escape start-up are shown once.
int runHalvecor(int& argc, char** argv);

// Runs start-up steps under the start-up error rule: an Exception is shown in
// the default error box with its message, anything else as an empty one.
// Returns the exit code, 0 either way. Needs a QApplication.
int runStartup(const std::function<void()>& steps) noexcept;
