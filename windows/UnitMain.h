#pragma once

#include "windows/main_window_services.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <memory>

class PollTimer;
class SignalHistory;
class SignalNotifier;
class SignalSound;
class THTTPRIO;

namespace Ui {
class Tfrm_Main;
}

// The main window and signal monitor: signs the user in when first shown,
// polls the service for the next signal on its timer, keeps the signals of the
// run for paging, announces each one and writes it to the journals. It lives
// in the tray while minimised, and closing it ends the program.
class Tfrm_Main : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // Credentials, set by the sign-in window after the service accepted them.
    QString FLogin;
    QString FPassword;

    // Running copies of the stored settings; the settings window writes them.
    qint32 FLastId = 0;
    bool FShowTray = false;
    bool FShowWindow = false;
    bool FSound = true;
    QString FSoundPath = QStringLiteral("coin_dropped_on_wooden_floor.wav");
    bool FLog = false;
    QString FLogPath;
    bool FNoRecent = false;

    // The signals of this run; made by the monitoring start, released on close.
    std::unique_ptr<SignalHistory> FHistory;
    int FCurrent = 0; // the history entry on display
    bool FZeroBalanceShown = false;
    bool FNoSubscriptionShown = false;
    bool FInitOnShow = true; // the next show runs the monitoring start

    // The polling timer: disabled, 30000 ms after construction.
    PollTimer* Timer = nullptr;
    SignalNotifier* TrayIcon1 = nullptr;
    THTTPRIO* HTTPRIO1 = nullptr;

    // Swaps in the given tray icon, sound and browser; empty members keep the current ones.
    void replaceServices(MainWindowServices services);

    // Event handlers. Each reports its own failure in the error box.
    void FormShow();
    void TimerTimer();
    void TrayIcon1Click();
    void ApplicationEvents1Minimize();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();

    // TrayIcon1Click's work, with the activation token a later start passed on.
    void restoreAndRaise(const QString& activationToken);
    void Label2Click();
    void Label4Click();
    void FormClose();

    // The history's change handler and the display of entry FCurrent.
    void HistoryChange();
    void ShowHistoryEntry();

    // Routines of the polling step; failures go to the caller.
    void PlaySignalSound();
    void WriteJournals(const QString& text);

    // The show handler runs before the window appears; when it closes the
    // window (a cancelled sign-in) the window is not shown at all.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startMonitoring();
    void readSettings();
    void showAccount();
    void pollOnce();
    void receiveSignal(const QString& text);
    void storeLastId();
    void handleAccountState(const QString& text);
    QMessageBox::StandardButton askAboutAccount(const QString& caption, const QString& text);
    void showBalloon(const QString& text);
    void setMemoText(const QString& text);
    void openPage(const QString& address);
    SignalSound& sound();
    void setNotifier(std::unique_ptr<SignalNotifier> notifier);
    void applyLook();

    std::unique_ptr<Ui::Tfrm_Main> ui;
    // What the text box holds, line breaks as CR LF: the box itself would turn
    // some characters (no-break spaces) into others on the way back out.
    QString m_memoText;
    std::unique_ptr<SignalNotifier> m_notifier;
    std::unique_ptr<SignalSound> m_sound;
    std::function<void(const QString&)> m_openPage;
    // Set when the window is closed, so a showing whose handler closed it stops there.
    bool m_closed = false;
};
