#pragma once

#include "tests/support/signal_service.h"

#include <QString>

#include <string>

// The reference service with `accounts` subscribed accounts ("sub0", "sub1",
// ... password "pw"), each with a balance, and one published signal.
bool startLoadedService(SignalService& service, int accounts);

// A whole HTTP/1.1 request: CheckSignal for one account, as the client sends it.
std::string checkSignalRequest(const QString& login, int lastId);
