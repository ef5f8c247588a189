#pragma once

#include <QString>

class SignalService;

// A real main window for the benchmarks: the window set created, the tray,
// sound and browser replaced by fakes that do nothing, signed in with the
// given credentials against whatever service the environment points at.
void startBenchWindow(const QString& login, const QString& password);

// Resident set size of this process in kB, from /proc/self/status.
long residentKilobytes();

// Starts the reference service with one subscriber (balance 100, account
// 1001), as the polling benchmarks need; ends the benchmark if it cannot.
void startServiceWithSubscriber(SignalService& service, const QString& login,
                                const QString& password);
