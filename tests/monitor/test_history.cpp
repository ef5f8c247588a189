/*
 * Checks how the main window pages through its signal history and how it shows a signal too long
 * to lay out. Entries reach the history either straight through FHistory->append or through a poll
 * run by calling TimerTimer by hand. Every check then reads the page counter label, the four
 * paging buttons and the text box. The history keeps each answer exactly as received, id line
 * included, while the text box shows only what follows the id line, with LF breaks.
 */
#include "settings/settings_store.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/monitor/scripted_service.h"
#include "tests/support/widget_test_main.h"
#include "windows/signal_history.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// "1100": SpeedButton1 to SpeedButton4, enabled or not.
QString buttonStates(const MonitorFixture& f) {
    QString states;
    for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"})
        states += f.control<QToolButton>(name)->isEnabled() ? u'1' : u'0';
    return states;
}

// What the text box shows of a signal too long to lay out: its beginning and a note.
QString shownInPart(const QString& beginning, qsizetype whole) {
    // The counts in the note are QString sizes, so they are UTF-16 units: a beginning of 8192
    // units out of 100000 reads as 8192 of 100000, and a surrogate pair counts as two in both
    // numbers.
    return beginning + QStringLiteral("\n[…] Показаны первые %1 из %2 символов сигнала; целиком он "
                                      "записан в журнал.")
                           .arg(beginning.size())
                           .arg(whole);
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paging_data();
    void paging();
    void newSignalWhileOlderShown();
    void longSignalShownInPart_data();
    void longSignalShownInPart();
};

void TestHistory::paging_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("clicks"); // button names, clicked with the mouse in turn
    QTest::addColumn<QString>("counter");
    // Read in button order, as the click rows bear out: 1 goes to the first entry, 2 to the
    // previous, 3 to the next and 4 to the last. So 1 and 2 are enabled unless the first entry is
    // shown, and 3 and 4 unless the last is.
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("memo");
    // Entries take the form the service answers in: an id line, a break, then the signal text.
    const QStringList three = {"1\r\nfirst", "2\r\nsecond", "3\r\nthird"};
    QTest::newRow("one entry") << QStringList{"1\r\nfirst"} << QStringList{} << "1 / 1"
                               << "0000"
                               << "first";
    QTest::newRow("two, newest shown")
        << QStringList{"1\r\nfirst", "2\r\nsecond"} << QStringList{} << "2 / 2"
        << "1100"
        << "second";
    QTest::newRow("two, previous")
        << QStringList{"1\r\nfirst", "2\r\nsecond"} << QStringList{"SpeedButton2"} << "1 / 2"
        << "0011"
        << "first";
    QTest::newRow("three, to the first") << three << QStringList{"SpeedButton1"} << "1 / 3"
                                         << "0011"
                                         << "first";
    QTest::newRow("three, first then next")
        << three << QStringList{"SpeedButton1", "SpeedButton3"} << "2 / 3"
        << "1111"
        << "second";
    QTest::newRow("three, first then to the last")
        << three << QStringList{"SpeedButton1", "SpeedButton4"} << "3 / 3"
        << "1100"
        << "third";
    // Traced: it starts at 3 / 3, so 3 and 4 do nothing; 2 twice reaches 1 / 3, after which 1 and
    // 2 are disabled and do nothing, leaving 1 / 3.
    QTest::newRow("disabled buttons do nothing")
        << three << QStringList{"SpeedButton3", "SpeedButton4", "SpeedButton2",
                                "SpeedButton2", "SpeedButton1", "SpeedButton2"}
        << "1 / 3"
        << "0011"
        << "first";
    // A single line counts as the id line alone, so the entry is kept but the box stays empty.
    QTest::newRow("id line only") << QStringList{"123456"} << QStringList{} << "1 / 1"
                                  << "0000"
                                  << "";
    QTest::newRow("LF breaks") << QStringList{"7\nBUY\nSTOP"} << QStringList{} << "1 / 1"
                               << "0000"
                               << "BUY\nSTOP";
    // Identical answers stay two entries; the history does not drop duplicates.
    QTest::newRow("same text twice")
        << QStringList{"1\r\nfirst", "1\r\nfirst"} << QStringList{"SpeedButton2"} << "1 / 2"
        << "0011"
        << "first";
}

void TestHistory::paging() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, clicks);
    QFETCH(QString, counter);
    QFETCH(QString, buttons);
    QFETCH(QString, memo);
    MonitorFixture f;
    ScriptedService scripted;
    QVERIFY(scripted.start());
    f.showMainWindow();
    // Each append moves the view to the newest entry, which the rows without clicks rely on.
    for (const QString& entry : entries)
        f.window()->FHistory->append(entry);
    // The QByteArray from toLatin1 lives until the end of the full expression, so the name pointer
    // stays valid during the lookup.
    for (const QString& button : clicks)
        QTest::mouseClick(f.control<QToolButton>(button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(f.control<QLabel>("Panel1")->text(), counter);
    QCOMPARE(buttonStates(f), buttons);
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), memo);
    QCOMPARE(f.window()->FHistory->count(), entries.size());
}

void TestHistory::newSignalWhileOlderShown() {
    MonitorFixture f;
    QVERIFY(f.startService());
    f.showMainWindow();
    Tfrm_Main* w = f.window();
    for (const char* text : {"first signal", "second signal", "third signal"}) {
        f.publish(QString::fromUtf8(text));
        // Polls by hand, one poll per published signal, instead of waiting for the timer.
        w->TimerTimer();
    }
    QTest::mouseClick(f.control<QToolButton>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(f.control<QLabel>("Panel1")->text(), QStringLiteral("1 / 3"));

    // A new signal arriving while the first entry is shown jumps the view to the newest entry
    // rather than keeping the older one.
    f.publish(QStringLiteral("fourth signal"));
    w->TimerTimer();
    QCOMPARE(f.control<QLabel>("Panel1")->text(), QStringLiteral("4 / 4"));
    QCOMPARE(buttonStates(f), QStringLiteral("1100"));
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("fourth signal"));
    // The history holds the raw answer, with the id the service gave and the CR LF.
    QCOMPARE(w->FHistory->at(3), QStringLiteral("4\r\nfourth signal"));
}

void TestHistory::longSignalShownInPart_data() {
    QTest::addColumn<QString>("signal"); // after the id line
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("journal"); // Windows-1251 has '?' for what it cannot hold
    // The most characters the box lays out; anything longer is cut and followed by the note from
    // shownInPart.
    const qsizetype limit = 8192;
    const QString word(100'000, u'x');
    QTest::newRow("at the limit") << word.left(limit) << word.left(limit)
                                  << word.left(limit) + QStringLiteral("\r\n");
    QTest::newRow("one word past the limit")
        << word << shownInPart(word.left(limit), word.size()) << word + QStringLiteral("\r\n");
    QString lines;
    while (lines.size() < 100'000)
        lines += QStringLiteral("EURUSD ПОКУПКА по 1.0860, стоп 1.0820, тейк 1.0950\r\n");
    QString linesShown = lines;
    // The box shows LF breaks, so the cut and both counts in the note are taken on the LF form,
    // which is shorter than the text that arrives.
    linesShown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTest::newRow("many lines") << lines << shownInPart(linesShown.left(limit), linesShown.size())
                                << lines + QStringLiteral("\r\n");
    const QString face = QStringLiteral("\U0001F600");
    // 1 + 2 × 5000 = 10001 units. A cut at 8192 would split the 4096th pair, so the beginning
    // stops at 1 + 2 × 4095 = 8191 units. The journal gets one '?' per code point, 5000 in all,
    // not one per unit.
    QTest::newRow("a surrogate pair across the limit stays whole")
        << u'x' + face.repeated(5000) << shownInPart(u'x' + face.repeated(4095), 10'001)
        << u'x' + QString(5000, u'?') + QStringLiteral("\r\n");
}

// A signal of any size the transport admits keeps the window responsive: the
// box lays out only its beginning, the history and the journals keep it whole.
void TestHistory::longSignalShownInPart() {
    QFETCH(QString, signal);
    QFETCH(QString, memo);
    QFETCH(QString, journal);
    MonitorFixture f;
    ScriptedService scripted;
    QVERIFY(scripted.start());
    const QString journalPath = f.env.path(QStringLiteral("journal.txt"));
    f.store([&](SettingsStore& reg) {
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("LogPath"), journalPath);
    });
    f.showMainWindow();
    const QString answer = QStringLiteral("7\r\n") + signal;
    scripted.setAnswer(QStringLiteral("CheckSignal"), answer);
    // One poll takes the long answer as id 7. The short entry then moves the view to 2 / 2, so
    // clicking previous lays the long entry out again from the history, not straight from the
    // poll.
    f.window()->TimerTimer();
    f.window()->FHistory->append(QStringLiteral("8\r\nshort"));
    QTest::mouseClick(f.control<QToolButton>("SpeedButton2"), Qt::LeftButton);

    QCOMPARE(f.control<QLabel>("Panel1")->text(), QStringLiteral("1 / 2"));
    QCOMPARE(f.control<QPlainTextEdit>("Memo1")->toPlainText(), memo);
    QCOMPARE(f.window()->FLastId, 7);
    QCOMPARE(f.window()->FHistory->at(0), answer);
    // Both the configured journal and the temporary log hold the whole signal plus a CR LF.
    QCOMPARE(MonitorFixture::readJournal(journalPath), journal);
    QCOMPARE(MonitorFixture::readJournal(f.temporaryLog()), journal);
}

HALVECOR_WIDGET_TEST_MAIN(TestHistory)
#include "test_history.moc"
