// The polling step of the main window: one CheckSignal per tick, a new signal
// handed to the history, the store, the alerts and the journals, and the two
// account states that stop the service.

#include "windows/UnitMain.h"

#include "app/messages.h"
#include "app/service_host.h"
#include "service/halvecor_soap.h"
#include "settings/settings_store.h"
#include "ui_UnitMain.h"
#include "windows/poll_timer.h"
#include "windows/signal_history.h"
#include "windows/signal_text.h"

#include <exception>

void Tfrm_Main::TimerTimer() {
    guarded([this] { pollOnce(); });
}

void Tfrm_Main::pollOnce() {
    const auto service = NS_halvecor_soap::GetHalvecorPortType(false, QString(), HTTPRIO1);
    if (!service)
        return;
    const QString text = service->CheckSignal(FLogin, FPassword, FLastId);
    if (SignalText::isSignal(text))
        receiveSignal(text);
    handleAccountState(text);
}

void Tfrm_Main::receiveSignal(const QString& text) {
    if (FHistory)
        FHistory->append(text); // HistoryChange puts it on display
    const QString withCrLf = SignalText::withCrLf(text);
    // The box is laid out anew on every change, so it is given the signal once:
    // the history has shown it already unless there is none.
    const QString shown = SignalText::withoutFirstLine(withCrLf);
    if (!FHistory || m_memoText != shown)
        setMemoText(shown);

    // The id line may not be a number; what follows the id still runs, then
    // the error is reported, and the signal gets no sound and no journal entry.
    std::exception_ptr failure;
    try {
        FLastId = SignalText::parseId(SignalText::firstLine(withCrLf));
        storeLastId();
    } catch (...) {
        failure = std::current_exception();
    }
    if (FShowTray)
        showBalloon(m_memoText);
    if (FShowWindow)
        TrayIcon1Click();
    if (failure)
        std::rethrow_exception(failure);

    PlaySignalSound();
    WriteJournals(m_memoText);
}

void Tfrm_Main::storeLastId() {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    reg.WriteInteger(QStringLiteral("LastId"), FLastId);
    reg.CloseKey();
}

void Tfrm_Main::handleAccountState(const QString& text) {
    if (text == SignalText::kZeroBalance && !FZeroBalanceShown) {
        // Set before the prompt: a tick running while it is open must not open another.
        FZeroBalanceShown = true;
        TrayIcon1Click();
        const auto answer =
            askAboutAccount(QStringLiteral("Нулевой баланс"),
                            QStringLiteral("Для получения сигналов необходимо пополнить баланс.\r\n"
                                           "Перейти на сайт для оплаты?"));
        if (answer == QMessageBox::Yes)
            openPage(ServiceHost::startPage());
        else
            Timer->setEnabled(false);
    }
    if (text == SignalText::kNoSubscription && !FNoSubscriptionShown) {
        FNoSubscriptionShown = true;
        TrayIcon1Click();
        const auto answer = askAboutAccount(
            QStringLiteral("Подписка на счет"),
            QStringLiteral("Вы не подписаны на получение сигналов ни с одного счета.\r\n"
                           "Перейти на сайт для выбора счета и оформления подписки?"));
        if (answer == QMessageBox::Yes)
            openPage(ServiceHost::subscriptionPage());
        else
            Timer->setEnabled(false);
    }
}

QMessageBox::StandardButton Tfrm_Main::askAboutAccount(const QString& caption,
                                                       const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("AccountPrompt"));
    box.setDefaultButton(QMessageBox::Yes);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
