#pragma once

#include <QString>

#include <functional>
#include <memory>

class SignalNotifier;
class SignalSound;

// What the main window reaches outside the program: the tray icon and its
// balloons, the signal sound and the browser. The window makes the desktop's
// own by default; tests hand it fakes that record what they were asked.
struct MainWindowServices {
    std::unique_ptr<SignalNotifier> notifier;
    std::unique_ptr<SignalSound> sound;
    std::function<void(const QString& address)> openPage;
};
