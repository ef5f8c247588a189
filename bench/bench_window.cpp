/*
 * Helpers for benchmarks that drive the real main window. startBenchWindow swaps the main window's
 * tray, sound and page opener for fakes and closes each modal dialog it finds, giving the login
 * dialog the credentials first. residentKilobytes reads this process's memory use, and
 * startServiceWithSubscriber prepares the reference service with one subscribed user.
 */
#include "bench/bench_window.h"

#include "app/window_set.h"
#include "platform/signal_notifier.h"
#include "platform/signal_sound.h"
#include "tests/support/signal_service.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

namespace {

// Does nothing on each call, yet answers that a tray exists.
class QuietNotifier : public SignalNotifier {
public:
    void setToolTip(const QString&) override {}
    void setIcon(const QIcon&) override {}
    void setVisible(bool) override {}
    bool hasTray() const override { return true; }
    void showBalloon(const QString&, const QString&) override {}
};

// Plays nothing and always reports being idle.
class QuietSound : public SignalSound {
public:
    void play(const QString&) override {}
    bool isPlaying() const override { return false; }
};

} // namespace

void startBenchWindow(const QString& login, const QString& password) {
    MainWindowServices services;
    services.notifier = std::make_unique<QuietNotifier>();
    services.sound = std::make_unique<QuietSound>();
    services.openPage = [](const QString&) {};
    frm_Main->replaceServices(std::move(services));

    QTimer user;
    // On each tick, the front modal widget is closed only when it is a dialog. For the login
    // dialog, the credentials are put on the main window before the close.
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !qobject_cast<QDialog*>(modal))
            return;
        if (modal == frm_Login) {
            frm_Main->FLogin = login;
            frm_Main->FPassword = password;
        }
        modal->close();
    });
    user.start(5);
    frm_Main->show();
}

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For a line "VmRSS:   12345 kB", mid(6) and trimmed leave "12345 kB" and the first word gives
    // 12345. A number that fails to parse reads as 0, and -1 means the file or the line was not
    // found.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void startServiceWithSubscriber(SignalService& service, const QString& login,
                                const QString& password) {
    // qFatal ends the process, so the admin calls below run only against a started service.
    if (!service.start())
        qFatal("the reference service did not start");
    service.admin({QStringLiteral("add-user"), login, password, QStringLiteral("--balance"),
                   QStringLiteral("100"), QStringLiteral("--account"), QStringLiteral("1001")});
    service.admin({QStringLiteral("subscribe"), login, QStringLiteral("1001")});
}
