/*
 * Builds one monitor test's world. The constructor creates the windows, swaps the main window's
 * services for fakes and marks the intro window as already seen. startService seeds the reference
 * service with one subscribed user, and showMainWindow plays that user at the modal sign-in.
 * Settings go into the store before the window is shown; storedLastId and readJournal read back
 * what the window has persisted.
 */
#include "tests/monitor/monitor_fixture.h"

#include "app/window_set.h"
#include "settings/settings_store.h"
#include "tests/support/store_helpers.h"
#include "windows/UnitLogin.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QStringDecoder>
#include <QTimer>

MonitorFixture::MonitorFixture(bool tray)
    : m_windows(std::make_unique<WindowSet>()) {
    // The fakes receive the fixture's world and the address of notifier, which starts out null,
    // together with the tray flag passed to the constructor.
    frm_Main->replaceServices(fakeServices(&world, tray, &notifier));
    // A user who has met the intro window before; it has no part in these tests.
    store([](SettingsStore& reg) { reg.WriteBool(QStringLiteral("FirstTime"), true); });
}

MonitorFixture::~MonitorFixture() = default;

Tfrm_Main* MonitorFixture::window() const {
    return frm_Main;
}

bool MonitorFixture::startService(const QString& balance, const QString& account) {
    if (!service.start())
        return false;
    service.admin({QStringLiteral("add-user"), kLogin, kPassword, QStringLiteral("--balance"),
                   balance, QStringLiteral("--account"), account});
    service.admin({QStringLiteral("subscribe"), kLogin, account});
    return true;
}

void MonitorFixture::publish(const QString& text) {
    service.admin({QStringLiteral("publish"), text});
}

void MonitorFixture::store(const std::function<void(SettingsStore&)>& write) {
    withStore(write);
}

qint32 MonitorFixture::storedLastId() const {
    SettingsStore reg;
    // Gives -1 when the key or the value is missing, so a test can tell an id that was never
    // stored from a stored one such as 0.
    if (!reg.OpenKey(kProgramKey, false) || !reg.ValueExists(QStringLiteral("LastId")))
        return -1;
    return reg.ReadInteger(QStringLiteral("LastId"));
}

void MonitorFixture::showMainWindow(const QString& login, const QString& password) {
    // The timer is local to this method, so it acts only during the modal loops nested inside
    // show() below and is gone once the method returns.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Message boxes are left to the answerer; only a visible modal QDialog is closed here.
        if (!modal || !modal->isVisible() || !qobject_cast<QDialog*>(modal) ||
            qobject_cast<QMessageBox*>(modal))
            return;
        // Only the sign-in window has the credentials written into the main window before it
        // closes; any other dialog, the intro window for one, is simply closed.
        if (modal == frm_Login) {
            frm_Main->FLogin = login;
            frm_Main->FPassword = password;
        }
        modal->close();
    });
    user.start(5);
    frm_Main->show();
}

QString MonitorFixture::readJournal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Journals are written in Windows-1251, so the bytes are decoded from it; a file that cannot
    // be opened gives a null string.
    QStringDecoder decoder("windows-1251");
    return decoder(file.readAll());
}

QString MonitorFixture::temporaryLog() const {
    return env.temp() + QStringLiteral("/messages.log");
}
