#pragma once

#include "tests/support/main_window_fakes.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/signal_service.h"
#include "tests/support/test_environment.h"
#include "windows/UnitMain.h"

#include <QString>

#include <functional>
#include <memory>

class SettingsStore;
class Tfrm_Main;
class WindowSet;

inline const QString kLogin = QStringLiteral("trader");
inline const QString kPassword = QStringLiteral("secret");

// One main window against the reference service, in a private home, with the
// tray, the sound and the browser replaced by recording fakes.
class MonitorFixture {
public:
    explicit MonitorFixture(bool tray = true);
    ~MonitorFixture();

    // The service with one user, kLogin/kPassword, subscribed to an account.
    bool startService(const QString& balance = QStringLiteral("12.50"),
                      const QString& account = QStringLiteral("1234567"));
    // Publishes a signal; the service hands it out as "id CR LF text".
    void publish(const QString& text);

    // Writes settings into the store before the window starts.
    void store(const std::function<void(SettingsStore&)>& write);
    qint32 storedLastId() const;

    // Shows the main window. The sign-in window (and the intro window, if it
    // comes up) is closed as a user would; the credentials are handed over
    // first unless they are empty, which makes it a cancelled sign-in.
    void showMainWindow(const QString& login = kLogin, const QString& password = kPassword);

    // The window's controls by their designer names.
    template <typename Widget> Widget* control(const char* name) const;
    Tfrm_Main* window() const;

    // A journal's text, read back as Windows-1251.
    static QString readJournal(const QString& path);
    QString temporaryLog() const;

    TestEnvironment env;
    SignalService service;
    ModalAnswerer answerer;
    OutsideWorld world;
    FakeNotifier* notifier = nullptr;

private:
    std::unique_ptr<WindowSet> m_windows;
};

template <typename Widget> Widget* MonitorFixture::control(const char* name) const {
    return window()->findChild<Widget*>(QString::fromLatin1(name));
}
