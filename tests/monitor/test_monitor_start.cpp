/*
 * Checks what the main window does when it starts. It covers the values the window holds before
 * sign-in, the stored settings it reads into running fields and what it asks the service. It also
 * covers how the window carries on when the service fails or the sign-in is cancelled. Each test
 * prepares the settings store and a real or scripted service, then calls showMainWindow; passing
 * two empty strings ends the sign-in without signing in. ShowProbe hooks Show events so a check
 * can run just before a window's own show handling.
 */
#include "app/window_set.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/monitor/scripted_service.h"
#include "tests/support/transport_failure.h"
#include "tests/support/widget_test_main.h"
#include "tests/support/widgets.h"
#include "windows/UnitLogin.h"
#include "windows/poll_timer.h"
#include "windows/signal_history.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace {

// Runs an action when the watched widget is about to be shown, before the
// widget's own show handler.
class ShowProbe : public QObject {
public:
    explicit ShowProbe(std::function<void()> onShow)
        : m_onShow(std::move(onShow)) {}

protected:
    // The action runs for a Show of whatever object the probe is installed on, since the watched
    // object is not checked.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            m_onShow();
        // Returning false lets the Show event still reach the widget.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

} // namespace

class TestMonitorStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshStore();
    void startCreatesTheProgramKey();
    void storedSettingsAreRunningCopies();
    void noRecentAsksFromZero();
    void minimisedWindowStartsNormal();
    void intervalZeroGivesNoTicks();
    void storedIntervalTicks();
    void balanceAndAccount_data();
    void balanceAndAccount();
    void emptyBalanceAndAccount();
    void unreachableServiceKeepsMonitoring();
    void cancelledSignInEndsWithoutShowing();
};

void TestMonitorStart::freshStore() {
    MonitorFixture f;
    Tfrm_Main* w = f.window();
    // Before the start: the constructor's values and the tray icon already up.
    QCOMPARE(f.control<QLabel>("Label2")->text(), QStringLiteral("     "));
    QCOMPARE(f.control<QLabel>("Label4")->text(), QStringLiteral("$ 0"));
    // The timer stays off until a sign-in succeeds.
    QVERIFY(!w->Timer->enabled());
    QVERIFY(f.notifier->isVisible());
    QCOMPARE(f.notifier->toolTip(), QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    QVERIFY(f.notifier->hasIcon());

    QVERIFY(f.startService());
    f.showMainWindow();
    QVERIFY(w->isVisible());
    QCOMPARE(w->FLogin, kLogin);
    QVERIFY(w->Timer->enabled());
    // 30000 ms is the interval used when the store holds none, the same as a fresh PollTimer.
    QCOMPARE(w->Timer->interval(), 30000);
    QVERIFY(w->FShowTray);
    QVERIFY(w->FShowWindow);
    QVERIFY(w->FSound);
    QCOMPARE(w->FSoundPath, QStringLiteral("coin_dropped_on_wooden_floor.wav"));
    QVERIFY(!w->FLog);
    QCOMPARE(w->FLastId, 0);
    QVERIFY(w->FHistory);
    QCOMPARE(w->FHistory->count(), 0);
    // FInitOnShow is still set because no signal has been shown yet; the first shown signal clears
    // it.
    QVERIFY(w->FInitOnShow);
    // With an empty history the counter is blank and every paging button is disabled.
    QCOMPARE(f.control<QLabel>("Panel1")->text(), QString());
    for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"})
        QVERIFY2(!f.control<QToolButton>(name)->isEnabled(), name);
    // Any unexpected message box fails the test, and the failure message gives every box text
    // joined by '|'.
    QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.texts().join(u'|')));

    // The first poll asks from id 0 and gets the first signal.
    f.publish(QStringLiteral("EURUSD BUY 1.0850"));
    w->TimerTimer();
    QCOMPARE(w->FHistory->count(), 1);
    QCOMPARE(w->FLastId, 1);
    // The new last id reaches the store right after the poll.
    QCOMPARE(f.storedLastId(), 1);
}

void TestMonitorStart::startCreatesTheProgramKey() {
    MonitorFixture f;
    // A fresh account: not even the fixture's own value is left.
    const QString key = SettingsFile::defaultDirectory();
    // Removing the whole settings directory leaves the start with no stored values at all.
    QVERIFY(QDir(key).removeRecursively());
    QVERIFY(!QDir(key).exists());

    // The sign-in window reads the store when it shows; look just before that.
    bool signInShown = false;
    bool keyBeforeSignIn = false;
    ShowProbe probe([&] {
        // Only the first Show counts, in case the sign-in window is shown more than once.
        if (signInShown)
            return;
        signInShown = true;
        keyBeforeSignIn = QDir(key).exists();
    });
    frm_Login->installEventFilter(&probe);
    // Two empty strings end the sign-in without signing in, but the sign-in window still shows
    // first, which is all this test needs.
    f.showMainWindow(QString(), QString());
    // The filter comes off before probe goes out of scope.
    frm_Login->removeEventFilter(&probe);

    QVERIFY(signInShown);
    QVERIFY2(keyBeforeSignIn, "the main window's read of the settings did not create the key");
}

void TestMonitorStart::storedSettingsAreRunningCopies() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.store([&f](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("ShowTray"), false);
        reg.WriteBool(QStringLiteral("ShowWindow"), false);
        reg.WriteInteger(QStringLiteral("Interval"), 45000);
        reg.WriteInteger(QStringLiteral("LastId"), 7);
        reg.WriteBool(QStringLiteral("NoRecent"), false);
        reg.WriteBool(QStringLiteral("Sound"), false); // and no SoundPath
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("LogPath"), f.env.path(QStringLiteral("journal.txt")));
    });
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    QVERIFY(!w->FShowTray);
    QVERIFY(!w->FShowWindow);
    QCOMPARE(w->Timer->interval(), 45000);
    // NoRecent is false, so the stored last id is used as it stands.
    QCOMPARE(w->FLastId, 7);
    QVERIFY(!w->FSound);
    // Unlike a fresh store, where the path comes out as the default sound file, the path stays
    // empty here.
    QCOMPARE(w->FSoundPath, QString());
    QVERIFY(w->FLog);
    QCOMPARE(w->FLogPath, f.env.path(QStringLiteral("journal.txt")));
}

void TestMonitorStart::noRecentAsksFromZero() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.publish(QStringLiteral("first signal"));
    f.store([](SettingsStore& reg) {
        reg.WriteInteger(QStringLiteral("LastId"), 120);
        reg.WriteBool(QStringLiteral("NoRecent"), true);
    });
    f.showMainWindow();
    // With NoRecent set, the stored 120 is ignored and polling starts from 0, so the signal
    // published as id 1 still arrives.
    QCOMPARE(f.window()->FLastId, 0);
    f.window()->TimerTimer();
    QCOMPARE(f.window()->FHistory->count(), 1);
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("first signal"));
}

void TestMonitorStart::minimisedWindowStartsNormal() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.window()->setWindowState(Qt::WindowMinimized);
    f.showMainWindow();
    QVERIFY(!(f.window()->windowState() & Qt::WindowMinimized));
}

void TestMonitorStart::intervalZeroGivesNoTicks() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.store([](SettingsStore& reg) { reg.WriteInteger(QStringLiteral("Interval"), 0); });
    f.showMainWindow();
    QVERIFY(f.window()->Timer->enabled());
    // An interval of 0 leaves the timer enabled yet idle, so polling never runs rather than
    // spinning.
    QVERIFY(!f.window()->Timer->isTicking());
}

void TestMonitorStart::storedIntervalTicks() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.store([](SettingsStore& reg) { reg.WriteInteger(QStringLiteral("Interval"), 50); });
    f.showMainWindow();
    f.publish(QStringLiteral("first signal"));
    f.publish(QStringLiteral("second signal"));
    // One signal per tick: the backlog arrives over two ticks.
    QTRY_COMPARE_WITH_TIMEOUT(f.window()->FHistory->count(), 2, 20000);
    QCOMPARE(f.window()->FLastId, 2);
    QCOMPARE(f.control<QLabel>("Panel1")->text(), QStringLiteral("2 / 2"));
}

void TestMonitorStart::balanceAndAccount_data() {
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("balanceCaption");
    // Unlike the constructor's '$ 0', a caption from the service has no space after the dollar
    // sign.
    QTest::newRow("balance 12.50") << "12.50"
                                   << "1234567"
                                   << "$12.50";
    // The balance exactly as the service writes it, right after the dollar.
    QTest::newRow("zero balance") << "0"
                                  << "7654321"
                                  << "$0.00";
}

void TestMonitorStart::balanceAndAccount() {
    QFETCH(QString, balance);
    QFETCH(QString, account);
    QFETCH(QString, balanceCaption);
    MonitorFixture f;
    QVERIFY(f.startService(balance, account));
    f.showMainWindow();
    QCOMPARE(f.control<QLabel>("Label2")->text(), account);
    QCOMPARE(f.control<QLabel>("Label4")->text(), balanceCaption);
    QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.texts().join(u'|')));
}

void TestMonitorStart::emptyBalanceAndAccount() {
    MonitorFixture f;
    ScriptedService scripted;
    QVERIFY(scripted.start());
    f.showMainWindow();
    QCOMPARE(f.control<QLabel>("Label2")->text(), QString());
    // An empty balance answer still gives '$0', while an empty account answer leaves the label
    // empty, replacing the placeholder.
    QCOMPARE(f.control<QLabel>("Label4")->text(), QStringLiteral("$0"));
    // Start-up asks for the balance, then the account, and nothing else before the first tick.
    QCOMPARE(scripted.calls(), QStringList({"CheckBalans", "CheckAcc"}));
}

void TestMonitorStart::unreachableServiceKeepsMonitoring() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.service.stop();
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    // Only one error box appears although the service is down: after the balance call fails, no
    // further failure is reported during start-up.
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    // The balance query, the first call, is the one that failed.
    QVERIFY2(transportFailure(f.service.host(), QStringLiteral("CheckBalans"), true)
                 .match(f.answerer.boxes().first().text)
                 .hasMatch(),
             qPrintable(f.answerer.boxes().first().text));
    // A failed start-up query still leaves the window shown and polling on, with the constructor's
    // placeholders kept.
    QVERIFY(w->isVisible());
    QVERIFY(w->Timer->enabled());
    QVERIFY(w->FHistory);
    QCOMPARE(f.control<QLabel>("Label2")->text(), QStringLiteral("     "));
    QCOMPARE(f.control<QLabel>("Label4")->text(), QStringLiteral("$ 0"));
}

void TestMonitorStart::cancelledSignInEndsWithoutShowing() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow(QString(), QString());
    Tfrm_Main* w = f.window();
    // A cancelled sign-in ends the start before the window shows, the timer starts, the history is
    // created or the service is asked.
    QVERIFY(!w->isVisible());
    QVERIFY(!onScreen(w));
    QVERIFY(!w->Timer->enabled());
    QVERIFY(!w->FHistory);
    QCOMPARE(f.service.countRequests(QStringLiteral("CheckBalans")), 0);
    QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.texts().join(u'|')));
}

HALVECOR_WIDGET_TEST_MAIN(TestMonitorStart)
#include "test_monitor_start.moc"
