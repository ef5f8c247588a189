/*
 * Exercises the monitor window's alert paths with MonitorFixture: hiding to the tray and coming
 * back, a tray click over a modal window, quiet and long signals, the settings button, the account
 * and balance links, and the journals. Each test starts the reference service, signs in through
 * showMainWindow, publishes signals and runs a poll directly through TimerTimer rather than
 * waiting for the timer. It then checks the events the fakes recorded, the message boxes the
 * answerer caught and the journal bytes, which are compared as Windows-1251 text with CRLF line
 * ends.
 */
#include "app/service_host.h"
#include "app/window_set.h"
#include "settings/settings_store.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/support/widget_test_main.h"
#include "tests/support/widgets.h"
#include "windows/UnitSettings.h"
#include "windows/poll_timer.h"
#include "windows/signal_history.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// QVERIFY here returns from this helper only: a failed open is recorded as a failure, but the
// calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be read gives empty bytes instead of an error.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray cp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return encoder(text);
}

} // namespace

class TestAlerts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hideToTrayAndBack_data();
    void hideToTrayAndBack();
    void minimiseWithoutTrayStaysOnTaskBar();
    void trayClickRaisesModalWindow();
    void quietSignalInTray();
    void longSignal();
    void settingsButtonOpensSettings();
    void links_data();
    void links();
    void journalsPrependNewestFirst();
    void journalWithByteOrderMark();
    void userJournalOff();
    void emptyJournalPath();
    void journalThatCannotBeWritten();
    void closingReleasesHistory();
};

void TestAlerts::hideToTrayAndBack_data() {
    QTest::addColumn<bool>("byButton");
    // The rows hide the window by its button and by a minimise from the title bar; both must end
    // in the tray.
    QTest::newRow("SpeedButton5") << true;
    QTest::newRow("title bar minimise") << false;
}

void TestAlerts::hideToTrayAndBack() {
    QFETCH(bool, byButton);
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    // Kept to prove that coming back from the tray reuses the same history instead of starting
    // monitoring again.
    SignalHistory* history = w->FHistory.get();
    if (byButton)
        QTest::mouseClick(f.control<QToolButton>("SpeedButton5"), Qt::LeftButton);
    else
        w->setWindowState(Qt::WindowMinimized);
    // Hiding may happen later than the click, so the check retries until the window is gone.
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(f.notifier->isVisible());

    f.notifier->click();
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowState() & Qt::WindowMinimized, Qt::WindowStates());
    QVERIFY(!w->FInitOnShow);
    // The monitoring start did not run again.
    QCOMPARE(w->FHistory.get(), history);
    QCOMPARE(w->FLogin, kLogin);
    // One balance check in total: the sign-in ran it, and coming back from the tray did not run it
    // again.
    QCOMPARE(f.service.countRequests(QStringLiteral("CheckBalans")), 1);
}

void TestAlerts::minimiseWithoutTrayStaysOnTaskBar() {
    MonitorFixture f(false);
    QVERIFY(f.startService());
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    QTest::mouseClick(f.control<QToolButton>("SpeedButton5"), Qt::LeftButton);
    QCoreApplication::processEvents(); // lets the queued hiding run, if it were to
    QVERIFY(w->isVisible());
    // Only the compositor knows it minimised the window.
    if (!compositorDecidesActivation())
        QVERIFY(w->windowState() & Qt::WindowMinimized);

    // With no tray, a click on the notifier still restores the window from its minimised state.
    f.notifier->click();
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
}

void TestAlerts::trayClickRaisesModalWindow() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    // Hidden to the tray; then the settings window opens over the hidden
    // window (as a prompt of a tick does).
    QTest::mouseClick(f.control<QToolButton>("SpeedButton5"), Qt::LeftButton);
    QTRY_VERIFY(!w->isVisible());

    bool clicked = false;
    bool mainShown = false;
    QWidget* activeAfterClick = nullptr;
    bool settingsOnScreen = false;
    QTimer user;
    // The timer fires inside the modal loop that SpeedButton6Click opens; clicked makes the step
    // run only once, and only after the settings window is on screen.
    connect(&user, &QTimer::timeout, this, [&] {
        if (clicked || QApplication::activeModalWidget() != frm_Settings || !onScreen(frm_Settings))
            return;
        // Another window has the focus when the user clicks the tray icon.
        QApplication::setActiveWindow(nullptr);
        clicked = true;
        f.notifier->click();
        mainShown = w->isVisible() && !(w->windowState() & Qt::WindowMinimized);
        // Never an assertion here: the settings window must close whatever happens.
        if (!compositorDecidesActivation())
            (void)QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000);
        activeAfterClick = QApplication::activeWindow();
        settingsOnScreen = onScreen(frm_Settings);
        frm_Settings->close();
    });
    user.start(5);
    // Returns only once the settings window has closed, which the timer step does after taking its
    // readings.
    w->SpeedButton6Click();
    user.stop();

    QVERIFY(clicked);
    QVERIFY2(mainShown, "the main window was not brought back from the tray");
    QVERIFY(settingsOnScreen);
    // Wayland lets no window take the focus by itself: the request is made,
    // nothing fails, and the compositor decides.
    if (!compositorDecidesActivation())
        QCOMPARE(activeAfterClick, static_cast<QWidget*>(frm_Settings));
    // Restoring the window over a modal one raised no message box.
    QVERIFY(f.answerer.boxes().isEmpty());
    QVERIFY(w->isVisible());
}

void TestAlerts::quietSignalInTray() {
    MonitorFixture f;
    QVERIFY(f.startService());
    // With tray balloons and window pop-ups off and the sound on, a signal should only play the
    // sound and be written to the temporary log, leaving the window hidden.
    f.store([](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("ShowTray"), false);
        reg.WriteBool(QStringLiteral("ShowWindow"), false);
        reg.WriteBool(QStringLiteral("Sound"), true);
        reg.WriteString(QStringLiteral("SoundPath"), QStringLiteral("/opt/sounds/bell.wav"));
    });
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    w->SpeedButton5Click();
    QTRY_VERIFY(!w->isVisible());
    f.publish(QStringLiteral("EURUSD SELL"));
    w->TimerTimer();
    QCOMPARE(f.world.events, QStringList({"sound /opt/sounds/bell.wav"}));
    QVERIFY(!w->isVisible());
    QCOMPARE(MonitorFixture::readJournal(f.temporaryLog()), QStringLiteral("EURUSD SELL\r\n"));

    // With the sound switched off, the second signal records no new event, yet it still reaches
    // the history, which then holds two entries.
    w->FSound = false;
    f.publish(QStringLiteral("EURUSD BUY"));
    w->TimerTimer();
    QCOMPARE(f.world.events.size(), 1);
    QCOMPARE(w->FHistory->count(), 2);
}

void TestAlerts::longSignal() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    QString text;
    // Builds a text of at least 400 characters: the balloon gets only its first 255, while the
    // temporary log gets the whole text followed by CRLF.
    for (int i = 0; text.size() < 400; ++i)
        text += QStringLiteral("Сигнал %1; ").arg(i);
    f.publish(text);
    f.window()->TimerTimer();
    QCOMPARE(f.notifier->balloons().first().text, text.left(255));
    QCOMPARE(MonitorFixture::readJournal(f.temporaryLog()), text + QStringLiteral("\r\n"));
}

void TestAlerts::settingsButtonOpensSettings() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    bool wasModal = false;
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() == frm_Settings;
        frm_Settings->close();
    });
    QTest::mouseClick(f.control<QToolButton>("SpeedButton6"), Qt::LeftButton);
    QVERIFY(wasModal);
    QVERIFY(!frm_Settings->isVisible());
}

void TestAlerts::links_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("subscription");
    QTest::newRow("account: subscription page") << "Label2" << true;
    QTest::newRow("balance: start page") << "Label4" << false;
}

void TestAlerts::links() {
    QFETCH(QString, label);
    QFETCH(bool, subscription);
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    auto* link = f.control<QLabel>(label.toLatin1().constData());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    // Which page each label opens comes from ServiceHost; the check below ties it to the fixture's
    // service host.
    const QString page = subscription ? ServiceHost::subscriptionPage() : ServiceHost::startPage();
    QCOMPARE(f.world.events, QStringList({u"open " + page}));
    QVERIFY(page.startsWith(u"http://" + f.service.host()));
    // A right click is no click on a link.
    QTest::mouseClick(link, Qt::RightButton);
    QCOMPARE(f.world.events.size(), 1);
}

void TestAlerts::journalsPrependNewestFirst() {
    MonitorFixture f;
    QVERIFY(f.startService());
    const QString journal = f.env.path(QStringLiteral("journal.txt"));
    // The old journal's last line has no line end. The expected bytes show new signals going in
    // newest first above it, the LF inside a signal turned into CRLF, and the unterminated last
    // line given a CRLF. The temporary log holds only this run's signals.
    writeFile(journal, cp1251(QStringLiteral("старая запись\r\nбез конца строки")));
    f.store([&](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("LogPath"), journal);
    });
    f.showMainWindow();
    f.publish(QStringLiteral("Покупка\nEURUSD"));
    f.window()->TimerTimer();
    f.publish(QStringLiteral("Продажа"));
    f.window()->TimerTimer();
    QCOMPARE(readBytes(journal),
             cp1251(QStringLiteral("Продажа\r\nПокупка\r\nEURUSD\r\nстарая запись\r\n"
                                   "без конца строки\r\n")));
    QCOMPARE(readBytes(f.temporaryLog()),
             cp1251(QStringLiteral("Продажа\r\nПокупка\r\nEURUSD\r\n")));
}

void TestAlerts::journalWithByteOrderMark() {
    MonitorFixture f;
    QVERIFY(f.startService());
    const QString journal = f.env.path(QStringLiteral("journal.txt"));
    // A UTF-8 journal with a byte order mark and LF ends is read back and rewritten as
    // Windows-1251 with CRLF and no mark, the new signal above the old one.
    writeFile(journal, QByteArray("\xEF\xBB\xBF") + QStringLiteral("Старый сигнал\n").toUtf8());
    f.store([&](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("LogPath"), journal);
    });
    f.showMainWindow();
    f.publish(QStringLiteral("Новый сигнал"));
    f.window()->TimerTimer();
    QCOMPARE(readBytes(journal), cp1251(QStringLiteral("Новый сигнал\r\nСтарый сигнал\r\n")));
}

void TestAlerts::userJournalOff() {
    MonitorFixture f;
    QVERIFY(f.startService());
    const QString journal = f.env.path(QStringLiteral("journal.txt"));
    writeFile(journal, "untouched");
    // With the user journal off the file stays as it was, yet the temporary log is still written.
    f.store([&](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("Log"), false);
        reg.WriteString(QStringLiteral("LogPath"), journal);
    });
    f.showMainWindow();
    f.publish(QStringLiteral("EURUSD BUY"));
    f.window()->TimerTimer();
    QCOMPARE(readBytes(journal), QByteArray("untouched"));
    QCOMPARE(readBytes(f.temporaryLog()), QByteArray("EURUSD BUY\r\n"));
}

void TestAlerts::emptyJournalPath() {
    MonitorFixture f;
    QVERIFY(f.startService());
    // The journal is on but no path is stored, so the path read at start-up is empty.
    f.store([](SettingsStore& reg) { reg.WriteBool(QStringLiteral("Log"), true); });
    f.showMainWindow();
    QCOMPARE(f.window()->FLogPath, QString());
    f.publish(QStringLiteral("EURUSD BUY"));
    f.window()->TimerTimer();
    // The failure is one critical box naming the empty file name, and the temporary log is not
    // created either.
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(f.answerer.boxes().first().text,
             QStringLiteral("Cannot create file \"\". The file name is empty."));
    QVERIFY(!QFile::exists(f.temporaryLog()));
    // The signal itself was received; polling goes on.
    QCOMPARE(f.window()->FLastId, 1);
    QVERIFY(f.window()->Timer->enabled());
}

void TestAlerts::journalThatCannotBeWritten() {
    MonitorFixture f;
    QVERIFY(f.startService());
    // A directory cannot be written as a journal, whoever runs the program.
    const QString journal = f.env.path(QStringLiteral("journal.txt"));
    // The journal path is made a directory holding one file, so writing it must fail and leave
    // both intact.
    QVERIFY(QDir().mkpath(journal));
    writeFile(journal + QStringLiteral("/inside.txt"), "kept");
    writeFile(f.temporaryLog(), cp1251(QStringLiteral("прежний сигнал\r\n")));
    f.store([&](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("LogPath"), journal);
    });
    f.showMainWindow();
    f.publish(QStringLiteral("EURUSD BUY"));
    f.window()->TimerTimer();
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QVERIFY(QFileInfo(journal).isDir());
    QCOMPARE(readBytes(journal + QStringLiteral("/inside.txt")), QByteArray("kept"));
    // The temporary log keeps only its earlier line: the failure on the journal left it unwritten.
    QCOMPARE(readBytes(f.temporaryLog()), cp1251(QStringLiteral("прежний сигнал\r\n")));

    // The temporary log alone failing leaves the user journal written.
    f.window()->FLogPath = f.env.path(QStringLiteral("journal2.txt"));
    // The temporary log is replaced by a directory so that only it fails, raising the second box,
    // while the writable user journal gets the signal.
    QVERIFY(QFile::remove(f.temporaryLog()));
    QVERIFY(QDir().mkpath(f.temporaryLog()));
    f.publish(QStringLiteral("EURUSD SELL"));
    f.window()->TimerTimer();
    QCOMPARE(f.answerer.boxes().size(), 2);
    QCOMPARE(readBytes(f.window()->FLogPath), QByteArray("EURUSD SELL\r\n"));
}

void TestAlerts::closingReleasesHistory() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    QVERIFY(f.window()->FHistory);
    QVERIFY(f.window()->close());
    // Closing the window frees its history, so the pointer is null afterwards.
    QVERIFY(!f.window()->FHistory);
    QVERIFY(!f.window()->isVisible());
}

HALVECOR_WIDGET_TEST_MAIN(TestAlerts)
#include "test_alerts.moc"
