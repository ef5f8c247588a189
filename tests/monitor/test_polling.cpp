/*
 * Checks what a poll of the service does with its answer. It covers the order of a signal's
 * outside effects and how the answer is split into an id and a message. It also covers what
 * happens when the id line is no number, the prompts for an account that cannot receive signals,
 * and errors while the service is down. Polls run by calling TimerTimer directly, and outside
 * requests such as the balloon, the sound and opening a page reach f.world as events. ShowWatcher
 * lets a test act on a message box as it appears, while the box is still up.
 */
#include "app/service_host.h"
#include "settings/settings_store.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/monitor/scripted_service.h"
#include "tests/support/widget_test_main.h"
#include "windows/poll_timer.h"
#include "windows/signal_history.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Shows the window, then hides it to the tray, as a user who waits for signals does.
bool startInTray(MonitorFixture& f) {
    f.showMainWindow();
    f.window()->SpeedButton5Click();
    // Returns true once the window is hidden, within 10 s, and false if it never hides.
    return QTest::qWaitFor([&f] { return !f.window()->isVisible(); }, 10000);
}

// Runs an action when a message box is shown, before its own event loop starts.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(QMessageBox*)> action)
        : m_action(std::move(action)) {
        // Installed on the whole application, so every message box shown while the watcher exists
        // is caught.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                m_action(box);
        // Returning false lets the box still show and run.
        return false;
    }

private:
    std::function<void(QMessageBox*)> m_action;
};

} // namespace

class TestPolling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalEffectsInOrder();
    void signalText_data();
    void signalText();
    void idLineThatIsNoNumber();
    void accountPrompt_data();
    void accountPrompt();
    void serviceStoppedWhilePolling();
};

void TestPolling::signalEffectsInOrder() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.store([&f](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("LogPath"), f.env.path(QStringLiteral("journal.txt")));
    });
    QVERIFY(startInTray(f));
    Tfrm_Main* w = f.window();
    const QString journal = f.env.path(QStringLiteral("journal.txt"));
    const QString shown = QStringLiteral("EURUSD BUY 1.0850\r\nStop 1.0800");

    // What had happened by the moment of each outside request.
    QStringList seen;
    f.world.onEvent = [&](const QString& event) {
        seen << QStringLiteral("%1: history %2, panel %3, memo %4, id %5, stored %6, shown %7, "
                               "journals %8")
                    .arg(event.section(u' ', 0, 0))
                    .arg(w->FHistory->count())
                    .arg(f.control<QLabel>("Panel1")->text(),
                         f.control<QPlainTextEdit>("Memo1")->toPlainText() ==
                                 QStringLiteral("EURUSD BUY 1.0850\nStop 1.0800")
                             ? QStringLiteral("signal")
                             : QStringLiteral("other"))
                    .arg(w->FLastId)
                    .arg(f.storedLastId())
                    .arg(w->isVisible() ? QStringLiteral("yes") : QStringLiteral("no"))
                    .arg(QFile::exists(journal) || QFile::exists(f.temporaryLog())
                             ? QStringLiteral("written")
                             : QStringLiteral("none"));
    };
    f.publish(QStringLiteral("EURUSD BUY 1.0850\r\nStop 1.0800"));
    w->TimerTimer();

    // Order traced: history, counter, text box, id and stored id are all done before the balloon.
    // The hidden window comes out between the balloon and the sound. Both journals are written
    // only after the sound.
    QCOMPARE(seen, QStringList({
                       "balloon: history 1, panel 1 / 1, memo signal, id 1, stored 1, shown no, "
                       "journals none",
                       "sound: history 1, panel 1 / 1, memo signal, id 1, stored 1, shown yes, "
                       "journals none",
                   }));
    QCOMPARE(f.notifier->balloons().size(), 1);
    QCOMPARE(f.notifier->balloons().first().title, QStringLiteral("Halvecor"));
    QCOMPARE(f.notifier->balloons().first().text, shown);
    // The sound event names the default sound file, as no sound setting was stored.
    QCOMPARE(f.world.events.last(), QStringLiteral("sound coin_dropped_on_wooden_floor.wav"));
    QCOMPARE(MonitorFixture::readJournal(journal), shown + QStringLiteral("\r\n"));
    QCOMPARE(MonitorFixture::readJournal(f.temporaryLog()), shown + QStringLiteral("\r\n"));
    // FInitOnShow clears once a signal has been shown.
    QVERIFY(!w->FInitOnShow);
    QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.texts().join(u'|')));

    // Nothing new: nothing happens.
    w->TimerTimer();
    QCOMPARE(w->FHistory->count(), 1);
    QCOMPARE(f.world.events.size(), 2);
}

// Answers exactly as a service may send them; the reference service always
// writes CR LF and never a text this short, so these come from a scripted one.
void TestPolling::signalText_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("id");        // 0: no signal
    QTest::addColumn<QString>("shown"); // balloon and journal entry
    QTest::addColumn<QString>("memo");
    QTest::newRow("empty") << "" << 0 << ""
                           << "";
    // Answers under 6 characters are dropped whatever they hold: '1\r\nab' is 5 characters, and
    // one more makes a signal.
    QTest::newRow("5 characters: ignored") << "1\r\nab" << 0 << ""
                                           << "";
    QTest::newRow("5 digits: ignored") << "12345" << 0 << ""
                                       << "";
    QTest::newRow("6 characters: a signal") << "1\r\nabc" << 1 << "abc"
                                            << "abc";
    // Any of LF, CR or CR LF ends the id line; the balloon and the journal get CR LF breaks and
    // the box gets LF.
    QTest::newRow("LF breaks") << "7\nSELL\nTP 1.2\nSL 1.3" << 7 << "SELL\r\nTP 1.2\r\nSL 1.3"
                               << "SELL\nTP 1.2\nSL 1.3";
    QTest::newRow("CR breaks") << "7\rSELL\rTP 1.2" << 7 << "SELL\r\nTP 1.2"
                               << "SELL\nTP 1.2";
    // A trailing break is kept, so the journal, which adds its own CR LF, ends with two.
    QTest::newRow("final break kept") << "7\r\nSELL\r\n"
                                      << 7 << "SELL\r\n"
                                      << "SELL\n";
    QTest::newRow("Cyrillic") << "8\r\nПокупка EURUSD" << 8 << "Покупка EURUSD"
                              << "Покупка EURUSD";
}

void TestPolling::signalText() {
    QFETCH(QString, answer);
    QFETCH(int, id);
    QFETCH(QString, shown);
    QFETCH(QString, memo);
    MonitorFixture f;
    ScriptedService scripted;
    QVERIFY(scripted.start());
    f.showMainWindow();
    scripted.setAnswer(QStringLiteral("CheckSignal"), answer);
    f.window()->TimerTimer();
    QCOMPARE(f.window()->FLastId, id);
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), memo);
    QVERIFY2(f.answerer.boxes().isEmpty(), qPrintable(f.answerer.texts().join(u'|')));
    if (id == 0) {
        QCOMPARE(f.window()->FHistory->count(), 0);
        QVERIFY(f.notifier->balloons().isEmpty());
        QVERIFY(!QFile::exists(f.temporaryLog()));
        return;
    }
    QCOMPARE(f.window()->FHistory->count(), 1);
    QCOMPARE(f.window()->FHistory->at(0), answer); // kept exactly as received
    QCOMPARE(f.notifier->balloons().first().text, shown);
    QCOMPARE(MonitorFixture::readJournal(f.temporaryLog()), shown + QStringLiteral("\r\n"));
}

void TestPolling::idLineThatIsNoNumber() {
    MonitorFixture f;
    ScriptedService scripted;
    QVERIFY(scripted.start());
    f.store([](SettingsStore& reg) { reg.WriteInteger(QStringLiteral("LastId"), 41); });
    QVERIFY(startInTray(f));
    Tfrm_Main* w = f.window();
    // '4l' has a letter after the 4, so the id conversion fails.
    scripted.setAnswer(QStringLiteral("CheckSignal"), QStringLiteral("4l\r\nBUY NOW"));

    w->TimerTimer();
    // What follows the id still runs: the id line goes, balloon, window raised.
    QCOMPARE(f.answerer.texts(), QStringList({"'4l' is not a valid integer value."}));
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("BUY NOW"));
    // The balloon is the only outside request; raising the window is not an event.
    QCOMPARE(f.world.events, QStringList({"balloon"}));
    QVERIFY(w->isVisible());
    // No sound, no journal entry, the id unchanged.
    QVERIFY(!QFile::exists(f.temporaryLog()));
    // The id is neither changed in memory nor stored, so the next poll asks from 41 again.
    QCOMPARE(w->FLastId, 41);
    QCOMPARE(f.storedLastId(), 41);

    // The same text comes again and is appended again.
    w->TimerTimer();
    QCOMPARE(w->FHistory->count(), 2);
    // The service gives the same answer again, and the history keeps it as a second entry with a
    // second error box.
    QCOMPARE(w->FHistory->at(1), w->FHistory->at(0));
    QCOMPARE(f.answerer.boxes().size(), 2);
    QCOMPARE(scripted.calls().count(QStringLiteral("CheckSignal")), 2);

    // Once the id is a number, all is as usual, whatever break follows it.
    scripted.setAnswer(QStringLiteral("CheckSignal"), QStringLiteral("42\nBUY\rNOW"));
    w->TimerTimer();
    // The journal entry and the stored id follow only once the id parses.
    QCOMPARE(w->FLastId, 42);
    QCOMPARE(f.storedLastId(), 42);
    QCOMPARE(MonitorFixture::readJournal(f.temporaryLog()), QStringLiteral("BUY\r\nNOW\r\n"));
    QCOMPARE(f.answerer.boxes().size(), 2);
}

void TestPolling::accountPrompt_data() {
    QTest::addColumn<QString>("state"); // the admin command that brings the answer about
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page");
    const QString zeroCaption = QStringLiteral("Нулевой баланс");
    const QString zeroText =
        QStringLiteral("Для получения сигналов необходимо пополнить баланс.\r\n"
                       "Перейти на сайт для оплаты?");
    const QString noSubCaption = QStringLiteral("Подписка на счет");
    const QString noSubText =
        QStringLiteral("Вы не подписаны на получение сигналов ни с одного счета.\r\n"
                       "Перейти на сайт для выбора счета и оформления подписки?");
    // Yes opens a page: the start page for the balance prompt, the subscription page for the
    // other. No opens nothing.
    QTest::newRow("-1, Yes") << "set-balance" << QMessageBox::Yes << zeroCaption << zeroText
                             << "start";
    QTest::newRow("-1, No") << "set-balance" << QMessageBox::No << zeroCaption << zeroText << "";
    QTest::newRow("-2, Yes") << "unsubscribe" << QMessageBox::Yes << noSubCaption << noSubText
                             << "subscription";
    QTest::newRow("-2, No") << "unsubscribe" << QMessageBox::No << noSubCaption << noSubText << "";
}

void TestPolling::accountPrompt() {
    QFETCH(QString, state);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, page);
    MonitorFixture f;
    QVERIFY(f.startService());
    QVERIFY(startInTray(f));
    // The admin command puts the kLogin account into the state under test before the first poll.
    if (state == u"set-balance")
        f.service.admin({state, kLogin, QStringLiteral("0")});
    else
        f.service.admin({state, kLogin});
    Tfrm_Main* w = f.window();

    // Looked at as the prompt comes up; a tick then opens no second prompt.
    bool shownOnScreen = false;
    QMessageBox::StandardButtons buttons;
    // Runs as the prompt appears: it records the buttons and whether the window is already out of
    // the tray, then polls again from inside the prompt.
    ShowWatcher watcher([&](QMessageBox* box) {
        buttons = box->standardButtons();
        shownOnScreen = w->isVisible();
        w->TimerTimer();
    });
    // Sets the button the answerer presses on the next box.
    f.answerer.answerNext(answer);
    w->TimerTimer();

    // One box only, so the nested poll made while the prompt was up opened none.
    QCOMPARE(f.answerer.boxes().size(), 1);
    const ModalAnswerer::Box box = f.answerer.boxes().first();
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(shownOnScreen, "the window comes out of the tray before the prompt");

    if (page.isEmpty()) {
        QVERIFY(f.world.events.isEmpty());
        // After No, polling stops for the rest of the run.
        QVERIFY(!w->Timer->enabled());
        // A new interval from the settings window does not restart polling.
        w->Timer->setInterval(50);
        QVERIFY(!w->Timer->isTicking());
    } else {
        const QString address =
            page == u"start" ? ServiceHost::startPage() : ServiceHost::subscriptionPage();
        QCOMPARE(f.world.events, QStringList({u"open " + address}));
        // After Yes the page opens and polling goes on.
        QVERIFY(w->Timer->enabled());
    }

    // Once per run, whatever the answer.
    w->TimerTimer();
    // Even with polling on after Yes, a later tick shows no further prompt and records no signal.
    QCOMPARE(f.answerer.boxes().size(), 1);
    QVERIFY(w->FHistory->count() == 0);
}

void TestPolling::serviceStoppedWhilePolling() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    f.publish(QStringLiteral("first signal"));
    w->TimerTimer();
    QCOMPARE(w->FLastId, 1);

    f.service.stop();
    // Published while the service is stopped; it arrives after the restart.
    f.publish(QStringLiteral("second signal"));
    w->TimerTimer();
    w->TimerTimer();
    // Each failed poll shows its own critical box, while nothing is added and the id stays 1.
    QCOMPARE(f.answerer.boxes().size(), 2);
    for (const ModalAnswerer::Box& box : f.answerer.boxes())
        QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(w->FHistory->count(), 1);
    QCOMPARE(w->FLastId, 1);
    // A failed poll does not turn polling off.
    QVERIFY(w->Timer->enabled());

    QVERIFY(f.service.start());
    // The first poll after the restart asks from 1 and gets the second signal as id 2, with no new
    // box.
    w->TimerTimer();
    QCOMPARE(w->FHistory->count(), 2);
    QCOMPARE(w->FLastId, 2);
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("second signal"));
    QCOMPARE(f.answerer.boxes().size(), 2);
}

HALVECOR_WIDGET_TEST_MAIN(TestPolling)
#include "test_polling.moc"
