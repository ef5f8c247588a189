#pragma once

#include <QString>

// A real main window for the benchmarks: the window set created, the tray,
// sound and browser replaced by fakes that do nothing, signed in with the
// given credentials against whatever service the environment points at.
void startBenchWindow(const QString& login, const QString& password);

// Resident set size of this process in kB, from /proc/self/status.
long residentKilobytes();
