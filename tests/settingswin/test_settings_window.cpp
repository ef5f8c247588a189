/*
 * Drives the settings dialog frm_Settings through its widgets, found by object name, and checks
 * three things: what each showing fills in, what OK writes to the settings store and applies to
 * frm_Main and its poll timer, and that cancelling writes nothing. QtTest calls init before and
 * cleanup after every test function and data row, so each case starts with a fresh TestEnvironment
 * and WindowSet from WindowFixture, plus the main-window fields set in init. Each ModalAnswerer
 * records the message boxes raised while it lives and hands the next dialog to a callback, so
 * clicks that open modal windows return.
 */
#include "app/window_set.h"
#include "settings/settings_store.h"
#include "tests/settingswin/window_fixture.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/widget_test_main.h"
#include "windows/UnitMain.h"
#include "windows/UnitSettings.h"
#include "windows/poll_timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// The eleven names OK writes under the program key. Tests check either that all of them exist (OK
// succeeded) or that none does (nothing was written). LastId is deliberately not among them.
const QStringList kElevenValues = {
    QStringLiteral("Interval"),  QStringLiteral("ShowTray"),     QStringLiteral("ShowWindow"),
    QStringLiteral("AutoStart"), QStringLiteral("SaveAuthData"), QStringLiteral("AutoLogin"),
    QStringLiteral("NoRecent"),  QStringLiteral("Sound"),        QStringLiteral("Log"),
    QStringLiteral("SoundPath"), QStringLiteral("LogPath")};

// These helpers fetch frm_Settings controls by the object names the tests use: Button1 is OK,
// Button2 cancels, and Button3 and Button4 open the sound and journal file dialogs.
QLineEdit* edit(const char* name) {
    return control<QLineEdit>(frm_Settings, name);
}
QCheckBox* box(const char* name) {
    return control<QCheckBox>(frm_Settings, name);
}
QPushButton* button(const char* name) {
    return control<QPushButton>(frm_Settings, name);
}
QGroupBox* group(const char* name) {
    return control<QGroupBox>(frm_Settings, name);
}
// Page 1 of PageControl1 holds CheckBox7, Edit2 and Button3; page 2 holds CheckBox8, Edit_log and
// Button4. Tests make a page current before clicking its controls.
QTabWidget* pages() {
    return control<QTabWidget>(frm_Settings, "PageControl1");
}

// Clicks a check box on its indicator, as a user would.
void clickBox(QCheckBox* checkBox) {
    // x = 6 falls on the indicator at the box's left edge, and y is half the height, for example
    // 10 for a 20-pixel box, so the click toggles the box through the same path as a mouse user.
    QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(6, checkBox->height() / 2));
}

// Types a path into a file dialog's name field and confirms it, as a user does.
void typeAndConfirm(QFileDialog* dialog, const QString& path) {
    // fileNameEdit is the object name of the name field in Qt's widget-based file dialog.
    control<QLineEdit>(dialog, "fileNameEdit")->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // what the dialog's own button calls
}

void pressOk() {
    // A real mouse click, so the button's clicked signal runs the window's OK handling before the
    // call returns.
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
}

// The desktop entry that ticking CheckBox3 and pressing OK creates under the test's private config
// home.
QString autostartFile(const TestEnvironment& env) {
    return env.configHome() + QStringLiteral("/autostart/Halvecor.desktop");
}

// Reads the Halvecor value under kAutostartKey. autostartEntryFollowsBox expects an empty string
// once the box has been unticked and OK pressed.
QString autostartEntry() {
    SettingsStore reg;
    reg.OpenKey(kAutostartKey, true);
    return reg.ReadString(QStringLiteral("Halvecor"));
}

} // namespace

// Each private slot is a QtTest test function, and a slot ending in _data supplies the rows for
// the slot of the same name. The class is declared in this .cpp, so the moc output is included at
// the end of the file.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstShowingOnFreshStore();
    void showingReflectsMainWindowAndStore();
    void intervalShownInWholeSeconds_data();
    void intervalShownInWholeSeconds();
    void okStoresAllValuesAndLeavesSameIntervalRunning();
    void newIntervalIsStoredAndRestartsTimer();
    void zeroIntervalStopsPolling();
    void intervalText_data();
    void intervalText();
    void cancelStoresNothingAndKeepsEdits_data();
    void cancelStoresNothingAndKeepsEdits();
    void enterPressesOkEscapeDoesNothing();
    void autostartEntryFollowsBox();
    void noRecentResetsLastId_data();
    void noRecentResetsLastId();
    void groupsFollowTheirBoxesAtOnce();
    void soundFileDialog();
    void journalFileDialog();
    void refusedWriteStopsBeforeApplying();
    void tabOrderOfFirstPage();

private:
    // Holds the environment and the windows. env() and the global windows are valid only between
    // init and cleanup.
    WindowFixture m_fixture;
};

// setUp must run first, because it creates the windows whose fields the following lines set.
void TestSettingsWindow::init() {
    m_fixture.setUp();
    // The main window as the start of monitoring leaves it on a fresh store.
    frm_Main->FShowTray = true;
    frm_Main->FShowWindow = true;
    frm_Main->FSound = true;
    frm_Main->FSoundPath = QStringLiteral("coin_dropped_on_wooden_floor.wav");
    frm_Main->FLog = false;
    frm_Main->FLogPath.clear();
}

void TestSettingsWindow::cleanup() {
    // Windows are destroyed before the environment they were created in, the reverse of setUp.
    m_fixture.tearDown();
}

// Expected first showing with an empty store. Edit1 shows 30 because the timer starts at 30000 ms,
// CheckBox5 is hidden, and the sound group is enabled while the journal group is not.
void TestSettingsWindow::firstShowingOnFreshStore() {
    frm_Settings->show();
    QVERIFY(frm_Settings->isVisible());
    QCOMPARE(frm_Settings->windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(pages()->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("30"));
    QVERIFY(box("CheckBox1")->isChecked());
    QVERIFY(box("CheckBox2")->isChecked());
    QVERIFY(!box("CheckBox3")->isChecked());
    QVERIFY(!box("CheckBox4")->isChecked());
    QVERIFY(!box("CheckBox5")->isChecked());
    QVERIFY(box("CheckBox5")->isHidden());
    QVERIFY(!box("CheckBox6")->isChecked());
    QVERIFY(box("CheckBox7")->isChecked());
    QVERIFY(group("GroupBox1")->isEnabled());
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("coin_dropped_on_wooden_floor.wav"));
    QVERIFY(!box("CheckBox8")->isChecked());
    QVERIFY(!group("GroupBox2")->isEnabled());
    // CheckBox8 stays enabled while GroupBox2 is disabled, so it cannot be a child of that group;
    // otherwise logging could never be ticked back on.
    QVERIFY(box("CheckBox8")->isEnabled());
    QVERIFY(edit("Edit_log")->text().isEmpty());
    // Showing reads the store but writes nothing to it.
    for (const QString& name : kElevenValues)
        QVERIFY2(!storedExists(name), qPrintable(name));
}

// Every value is given a store entry that differs from the main window's, which shows the source
// each control is filled from. The timer's 45000 ms beats the stored 90000, and FShowTray false
// beats the stored true.
void TestSettingsWindow::showingReflectsMainWindowAndStore() {
    {
        // The block ends reg's life before the window is shown and reads the store.
        SettingsStore reg;
        reg.OpenKey(kProgramKey, true);
        reg.WriteBool(QStringLiteral("AutoStart"), true);
        reg.WriteBool(QStringLiteral("SaveAuthData"), true);
        reg.WriteBool(QStringLiteral("Sound"), false);
        reg.WriteBool(QStringLiteral("Log"), true);
        reg.WriteString(QStringLiteral("SoundPath"), QStringLiteral("/sounds/bell.wav"));
        reg.WriteString(QStringLiteral("LogPath"), QStringLiteral("/journals/j.txt"));
        reg.WriteBool(QStringLiteral("AutoLogin"), true);
        reg.WriteBool(QStringLiteral("NoRecent"), true);
        // Not read by the window: the running main window's values win.
        reg.WriteBool(QStringLiteral("ShowTray"), true);
        reg.WriteInteger(QStringLiteral("Interval"), 90000);
    }
    frm_Main->FShowTray = false;
    frm_Main->FShowWindow = true;
    frm_Main->Timer->setInterval(45000);

    frm_Settings->show();
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("45"));
    QVERIFY(!box("CheckBox1")->isChecked());
    QVERIFY(box("CheckBox2")->isChecked());
    QVERIFY(box("CheckBox3")->isChecked());
    QVERIFY(box("CheckBox4")->isChecked());
    QVERIFY(box("CheckBox5")->isChecked());
    QVERIFY(box("CheckBox6")->isChecked());
    QVERIFY(!box("CheckBox7")->isChecked());
    // Stored Sound false leaves CheckBox7 unticked, and that disables GroupBox1 as soon as the
    // window shows.
    QVERIFY(!group("GroupBox1")->isEnabled());
    QVERIFY(box("CheckBox8")->isChecked());
    QVERIFY(group("GroupBox2")->isEnabled());
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("/sounds/bell.wav"));
    QCOMPARE(edit("Edit_log")->text(), QStringLiteral("/journals/j.txt"));
    // The page the user chose last stays chosen.
    pages()->setCurrentIndex(2);
    frm_Settings->reject();
    frm_Settings->show();
    QCOMPARE(pages()->currentIndex(), 2);
}

// Seconds are the timer interval divided by 1000 and truncated: 45999 gives 45. The interval is
// read as unsigned 32-bit, so -5000 becomes 4294962296, which shows as 4294962.
void TestSettingsWindow::intervalShownInWholeSeconds_data() {
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("initial") << 30000 << "30";
    QTest::newRow("truncated") << 45999 << "45";
    QTest::newRow("below a second") << 999 << "0";
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("negative reads unsigned") << -5000 << "4294962";
}

void TestSettingsWindow::intervalShownInWholeSeconds() {
    QFETCH(int, milliseconds);
    QFETCH(QString, shown);
    frm_Main->Timer->setInterval(milliseconds);
    frm_Settings->show();
    QCOMPARE(edit("Edit1")->text(), shown);
}

// OK with nothing changed must store all eleven values and must not restart a running timer that
// keeps the same interval.
void TestSettingsWindow::okStoresAllValuesAndLeavesSameIntervalRunning() {
    ModalAnswerer answerer;
    PollTimer* timer = frm_Main->Timer;
    timer->setEnabled(true);
    frm_Main->FLastId = 77;
    frm_Settings->show();

    // Let the count run down a little, so that a restart would show.
    QTRY_VERIFY_WITH_TIMEOUT(timer->remainingTime() >= 0 && timer->remainingTime() < 28500, 15000);
    const int before = timer->remainingTime();
    pressOk();
    QVERIFY(!frm_Settings->isVisible());
    QCOMPARE(frm_Settings->result(), int(QDialog::Accepted));
    QVERIFY(timer->isTicking());
    QCOMPARE(timer->interval(), 30000);
    QVERIFY2(
        timer->remainingTime() >= 0 && timer->remainingTime() <= before,
        qPrintable(
            QStringLiteral("%1 ms left, %2 before OK").arg(timer->remainingTime()).arg(before)));

    QVERIFY(answerer.boxes().isEmpty());
    for (const QString& name : kElevenValues)
        QVERIFY2(storedExists(name), qPrintable(name));
    QCOMPARE(storedInteger(QStringLiteral("Interval")), 30000);
    QCOMPARE(storedBool(QStringLiteral("ShowTray")), true);
    QCOMPARE(storedBool(QStringLiteral("ShowWindow")), true);
    QCOMPARE(storedBool(QStringLiteral("AutoStart")), false);
    QCOMPARE(storedBool(QStringLiteral("SaveAuthData")), false);
    QCOMPARE(storedBool(QStringLiteral("AutoLogin")), false);
    QCOMPARE(storedBool(QStringLiteral("NoRecent")), false);
    QCOMPARE(storedBool(QStringLiteral("Sound")), true);
    QCOMPARE(storedBool(QStringLiteral("Log")), false);
    QCOMPARE(storedString(QStringLiteral("SoundPath")),
             QStringLiteral("coin_dropped_on_wooden_floor.wav"));
    QCOMPARE(storedString(QStringLiteral("LogPath")), QString());
    // With NoRecent unticked, OK neither writes LastId nor changes FLastId.
    QVERIFY(!storedExists(QStringLiteral("LastId")));
    QCOMPARE(frm_Main->FLastId, 77);
}

// A changed interval is stored as 45000 ms and restarts the count. A remaining time above 30500
// cannot come from the old 30000 count, so it proves the restart.
void TestSettingsWindow::newIntervalIsStoredAndRestartsTimer() {
    PollTimer* timer = frm_Main->Timer;
    timer->setEnabled(true);
    frm_Settings->show();
    edit("Edit1")->setText(QStringLiteral("45"));
    box("CheckBox1")->setChecked(false);
    edit("Edit2")->setText(QStringLiteral("  bell.wav "));
    pages()->setCurrentIndex(2);
    // Page 2 is made current first so that CheckBox8 is shown and the click reaches it.
    clickBox(box("CheckBox8"));
    edit("Edit_log")->setText(QStringLiteral("/no/such/folder/journal.txt"));
    pressOk();

    QCOMPARE(storedInteger(QStringLiteral("Interval")), 45000);
    QCOMPARE(timer->interval(), 45000);
    QVERIFY(timer->isTicking());
    QVERIFY2(timer->remainingTime() > 30500, "a new 45 s count started");
    QCOMPARE(frm_Main->FShowTray, false);
    QCOMPARE(frm_Main->FShowWindow, true);
    QCOMPARE(frm_Main->FLog, true);
    // Paths go as typed: neither trimmed nor checked.
    QCOMPARE(storedString(QStringLiteral("SoundPath")), QStringLiteral("  bell.wav "));
    QCOMPARE(frm_Main->FSoundPath, QStringLiteral("  bell.wav "));
    QCOMPARE(frm_Main->FLogPath, QStringLiteral("/no/such/folder/journal.txt"));
    // OK only records the journal path and creates no file there.
    QVERIFY(!QFile::exists(QStringLiteral("/no/such/folder/journal.txt")));

    frm_Settings->show();
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("45"));
    QVERIFY(!box("CheckBox1")->isChecked());
    QVERIFY(group("GroupBox2")->isEnabled());
}

// An interval of 0 is stored and stops the timer. Entering 20 later sets the interval to 20000 and
// starts it ticking again.
void TestSettingsWindow::zeroIntervalStopsPolling() {
    PollTimer* timer = frm_Main->Timer;
    timer->setEnabled(true);
    frm_Settings->show();
    edit("Edit1")->setText(QStringLiteral("0"));
    pressOk();
    QCOMPARE(storedInteger(QStringLiteral("Interval")), 0);
    QCOMPARE(timer->interval(), 0);
    QVERIFY(!timer->isTicking());

    // A non-zero interval later brings polling back.
    frm_Settings->show();
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("0"));
    edit("Edit1")->setText(QStringLiteral("20"));
    pressOk();
    QVERIFY(timer->isTicking());
    QCOMPARE(timer->interval(), 20000);
}

// Rules the rows pin down. Leading blanks, a plus sign and leading zeros are accepted; trailing
// blanks, decimals, hex, a lone sign and values outside 32-bit signed are rejected. The product of
// seconds and 1000 wraps in 32 bits: 3000000 gives 3000000000 - 4294967296 = -1294967296,
// 2147483647 gives -1000, and -2147483648 gives 0.
void TestSettingsWindow::intervalText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("leading space") << " 45" << true << 45000;
    QTest::newRow("leading tab") << "\t45" << true << 45000;
    QTest::newRow("plus sign") << "+7" << true << 7000;
    QTest::newRow("leading zeros") << "007" << true << 7000;
    QTest::newRow("negative") << "-5" << true << -5000;
    QTest::newRow("wraps in 32 bits") << "3000000" << true << -1294967296;
    QTest::newRow("largest") << "2147483647" << true << -1000;
    QTest::newRow("smallest") << "-2147483648" << true << 0;
    QTest::newRow("trailing space") << "45 " << false << 0;
    QTest::newRow("decimal comma") << "4,5" << false << 0;
    QTest::newRow("decimal point") << "4.5" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only spaces") << "   " << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("hexadecimal") << "$1E" << false << 0;
    QTest::newRow("space after sign") << "- 5" << false << 0;
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("too small") << "-2147483649" << false << 0;
    QTest::newRow("far too large") << "99999999999999999999" << false << 0;
    // Only ASCII digits count as digits.
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0664\u0665") << false << 0;
}

// The window closes as Accepted even when the interval text is rejected. A rejected text raises
// exactly one critical box and stores nothing.
void TestSettingsWindow::intervalText() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, milliseconds);
    ModalAnswerer answerer;
    frm_Main->FShowTray = true;
    frm_Settings->show();
    edit("Edit1")->setText(text);
    // Unticking CheckBox1 is a marker: FShowTray turns false only if OK went on to apply the other
    // values.
    box("CheckBox1")->setChecked(false);
    pressOk();

    // The window closes with OK either way.
    QVERIFY(!frm_Settings->isVisible());
    QCOMPARE(frm_Settings->result(), int(QDialog::Accepted));
    if (accepted) {
        QVERIFY(answerer.boxes().isEmpty());
        QCOMPARE(storedInteger(QStringLiteral("Interval")), milliseconds);
        QCOMPARE(frm_Main->Timer->interval(), milliseconds);
        QCOMPARE(frm_Main->FShowTray, false);
        return;
    }
    // Rejection path: the box's caption, icon and text are checked. The store, the autostart file,
    // the timer and FShowTray must all be untouched.
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes()[0].caption, QStringLiteral("Halvecor"));
    QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(answerer.boxes()[0].text,
             QStringLiteral("'%1' is not a valid integer value.").arg(text));
    for (const QString& name : kElevenValues)
        QVERIFY2(!storedExists(name), qPrintable(name));
    QVERIFY(!QFile::exists(autostartFile(m_fixture.env())));
    QCOMPARE(frm_Main->Timer->interval(), 30000);
    QCOMPARE(frm_Main->FShowTray, true);
}

// Both ways of dismissing the window without OK: the Отмена button (Button2), and close() as the
// title-bar button would do.
void TestSettingsWindow::cancelStoresNothingAndKeepsEdits_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Отмена") << true;
    QTest::newRow("title-bar close") << false;
}

// Cancelling writes and applies nothing. On the next showing, Edit1 and CheckBox1 are refilled
// from the timer and main window, while CheckBox3 and Edit2 keep their edits because the fresh
// store has no values for them.
void TestSettingsWindow::cancelStoresNothingAndKeepsEdits() {
    QFETCH(bool, byButton);
    frm_Settings->show();
    edit("Edit1")->setText(QStringLiteral("99"));
    box("CheckBox1")->setChecked(false);
    box("CheckBox3")->setChecked(true);
    edit("Edit2")->setText(QStringLiteral("edited.wav"));
    if (byButton)
        QTest::mouseClick(button("Button2"), Qt::LeftButton);
    else
        frm_Settings->close();

    QVERIFY(!frm_Settings->isVisible());
    QCOMPARE(frm_Settings->result(), int(QDialog::Rejected));
    for (const QString& name : kElevenValues)
        QVERIFY2(!storedExists(name), qPrintable(name));
    QVERIFY(!QFile::exists(autostartFile(m_fixture.env())));
    QCOMPARE(frm_Main->Timer->interval(), 30000);
    QCOMPARE(frm_Main->FShowTray, true);
    QCOMPARE(frm_Main->FSoundPath, QStringLiteral("coin_dropped_on_wooden_floor.wav"));

    // The next showing refills what has a source and keeps the other edits.
    frm_Settings->show();
    QCOMPARE(edit("Edit1")->text(), QStringLiteral("30"));
    QVERIFY(box("CheckBox1")->isChecked());
    QVERIFY(box("CheckBox3")->isChecked());
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("edited.wav"));
}

void TestSettingsWindow::enterPressesOkEscapeDoesNothing() {
    frm_Settings->show();
    // Key presses and QApplication's focus go to the active window, so the window must be active
    // before keys are sent.
    QVERIFY(waitForActiveWindow(frm_Settings));
    QVERIFY(button("Button1")->isDefault());
    edit("Edit1")->setFocus();
    edit("Edit1")->setText(QStringLiteral("12"));

    // Escape is tried on both an edit and a check box, since either might pass the key on to the
    // dialog.
    QTest::keyClick(edit("Edit1"), Qt::Key_Escape);
    QVERIFY(frm_Settings->isVisible());
    QTest::keyClick(box("CheckBox1"), Qt::Key_Escape);
    QVERIFY(frm_Settings->isVisible());

    // Button1 is the default button, so Return in Edit1 accepts the dialog, and the typed 12 is
    // stored as 12000.
    QTest::keyClick(edit("Edit1"), Qt::Key_Return);
    QVERIFY(!frm_Settings->isVisible());
    QCOMPARE(frm_Settings->result(), int(QDialog::Accepted));
    QCOMPARE(storedInteger(QStringLiteral("Interval")), 12000);
}

// Ticking CheckBox3 writes a desktop file with an Exec line for this executable and a store entry
// holding its path. Unticking removes both. Unticking again when nothing is left raises no box.
void TestSettingsWindow::autostartEntryFollowsBox() {
    ModalAnswerer answerer;
    frm_Settings->show();
    box("CheckBox3")->setChecked(true);
    pressOk();
    QVERIFY(storedBool(QStringLiteral("AutoStart")));
    QFile entry(autostartFile(m_fixture.env()));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(entry.readAll())
                .contains(QStringLiteral("\nExec=") + QCoreApplication::applicationFilePath()));
    QCOMPARE(autostartEntry(), QCoreApplication::applicationFilePath());

    frm_Settings->show();
    QVERIFY(box("CheckBox3")->isChecked());
    box("CheckBox3")->setChecked(false);
    pressOk();
    QVERIFY(!storedBool(QStringLiteral("AutoStart")));
    QVERIFY(!QFile::exists(autostartFile(m_fixture.env())));
    QCOMPARE(autostartEntry(), QString());

    // Unticked again with no entry left: nothing to remove, nothing reported.
    frm_Settings->show();
    QVERIFY(!box("CheckBox3")->isChecked());
    pressOk();
    QVERIFY(!QFile::exists(autostartFile(m_fixture.env())));
    QVERIFY(answerer.boxes().isEmpty());
}

// LastId goes to 0 in memory whenever NoRecent is ticked at OK, even if it was already ticked, and
// stays at 120 when unticked. The stored LastId remains 120 in every row.
void TestSettingsWindow::noRecentResetsLastId_data() {
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("lastId");
    QTest::newRow("ticked now") << false << true << 0;
    QTest::newRow("already ticked") << true << true << 0;
    QTest::newRow("unticked") << false << false << 120;
    QTest::newRow("unticked now") << true << false << 120;
}

void TestSettingsWindow::noRecentResetsLastId() {
    QFETCH(bool, storedBefore);
    QFETCH(bool, ticked);
    QFETCH(int, lastId);
    {
        SettingsStore reg;
        reg.OpenKey(kProgramKey, true);
        reg.WriteInteger(QStringLiteral("LastId"), 120);
        reg.WriteBool(QStringLiteral("NoRecent"), storedBefore);
    }
    frm_Main->FLastId = 120;
    // The store and main window agree, so the rows hold whichever of the two CheckBox6 is filled
    // from.
    frm_Main->FNoRecent = storedBefore;
    frm_Settings->show();
    QCOMPARE(box("CheckBox6")->isChecked(), storedBefore);
    box("CheckBox6")->setChecked(ticked);
    pressOk();
    QCOMPARE(frm_Main->FNoRecent, ticked);
    QCOMPARE(frm_Main->FLastId, lastId);
    QCOMPARE(storedBool(QStringLiteral("NoRecent")), ticked);
    QCOMPARE(storedInteger(QStringLiteral("LastId")), 120);
}

// Clicking CheckBox7 or CheckBox8 enables or disables its group immediately, before OK. Each box
// stays usable, outside its group.
void TestSettingsWindow::groupsFollowTheirBoxesAtOnce() {
    frm_Settings->show();
    pages()->setCurrentIndex(1);
    clickBox(box("CheckBox7"));
    QVERIFY(!box("CheckBox7")->isChecked());
    QVERIFY(!group("GroupBox1")->isEnabled());
    QVERIFY(!edit("Edit2")->isEnabled());
    QVERIFY(!button("Button3")->isEnabled());
    QVERIFY(box("CheckBox7")->isEnabled());
    clickBox(box("CheckBox7"));
    QVERIFY(edit("Edit2")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());
    // The third click leaves sound off, which OK must then store and apply as Sound false.
    clickBox(box("CheckBox7"));

    pages()->setCurrentIndex(2);
    QVERIFY(!edit("Edit_log")->isEnabled());
    clickBox(box("CheckBox8"));
    QVERIFY(box("CheckBox8")->isChecked());
    QVERIFY(edit("Edit_log")->isEnabled());
    QVERIFY(button("Button4")->isEnabled());

    pressOk();
    QCOMPARE(frm_Main->FSound, false);
    QCOMPARE(frm_Main->FLog, true);
    QCOMPARE(storedBool(QStringLiteral("Sound")), false);
    QCOMPARE(storedBool(QStringLiteral("Log")), true);
}

// The selected file must exist because the dialog is expected in ExistingFile mode. It starts in
// the application's folder with a single .wav filter.
void TestSettingsWindow::soundFileDialog() {
    const QString folder = m_fixture.env().path(QStringLiteral("sounds"));
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = folder + QStringLiteral("/bell.wav");
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    ModalAnswerer answerer;
    frm_Settings->show();
    pages()->setCurrentIndex(1);
    QString title, directory;
    QStringList filters;
    QString suffix;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The callback runs while the dialog is open. It records the dialog's settings and then
    // confirms a name, so the click below returns.
    answerer.onNextDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        mode = dialog->fileMode();
        typeAndConfirm(dialog, chosen);
    });
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Выбор звукового файла"));
    QCOMPARE(directory, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    QCOMPARE(filters, QStringList{QStringLiteral("Звуковые файлы (*.wav)")});
    QCOMPARE(suffix, QStringLiteral("wav"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(edit("Edit2")->text(), chosen);

    // Cancelled: the field stays; the next use offers the last confirmed file.
    edit("Edit2")->setText(QStringLiteral("typed.wav"));
    QStringList offered;
    answerer.onNextDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        offered = dialog->selectedFiles();
        dialog->reject();
    });
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    QCOMPARE(offered.value(0), chosen);
    QCOMPARE(edit("Edit2")->text(), QStringLiteral("typed.wav"));
    QVERIFY(answerer.boxes().isEmpty());
}

// The journal dialog is a save dialog that does not ask before overwriting and first offers
// halvecor.txt. A confirmed name is offered again next time, even after the field is cleared, and
// no file or folder is created for it.
void TestSettingsWindow::journalFileDialog() {
    const QString chosen = m_fixture.env().path(QStringLiteral("journals/signals.txt"));
    ModalAnswerer answerer;
    frm_Settings->show();
    pages()->setCurrentIndex(2);
    // Ticking logging enables Button4, which is otherwise disabled inside GroupBox2.
    clickBox(box("CheckBox8"));

    QStringList offered, filters;
    QString suffix;
    // Starts opposite to the expected values, so the checks fail if the callback never ran.
    bool saving = false, asksBeforeOverwrite = true;
    answerer.onNextDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        offered = dialog->selectedFiles();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        asksBeforeOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        // The folder does not exist yet.
        typeAndConfirm(dialog, chosen);
    });
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    QCOMPARE(QFileInfo(offered.value(0)).fileName(), QStringLiteral("halvecor.txt"));
    QCOMPARE(filters, QStringList{QStringLiteral("Текстовые файлы (*.txt)")});
    QCOMPARE(suffix, QStringLiteral("txt"));
    QVERIFY(saving);
    QVERIFY(!asksBeforeOverwrite);
    QCOMPARE(edit("Edit_log")->text(), chosen);
    // Only a name is chosen; no file or folder comes of it.
    QVERIFY(!QFileInfo::exists(chosen));

    answerer.onNextDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        offered = dialog->selectedFiles();
        dialog->reject();
    });
    edit("Edit_log")->clear();
    QTest::mouseClick(button("Button4"), Qt::LeftButton);
    // The name is offered again; its folder still does not exist.
    QCOMPARE(QFileInfo(offered.value(0)).fileName(), QStringLiteral("signals.txt"));
    QCOMPARE(edit("Edit_log")->text(), QString());
    QVERIFY(answerer.boxes().isEmpty());
}

// A plain file at configHome/Halvecor makes every store write fail. Interval is the first value
// written, so exactly one critical box naming it shows that writing stopped there. Nothing after
// it is applied, yet the window still closes Accepted.
void TestSettingsWindow::refusedWriteStopsBeforeApplying() {
    // A plain file where the settings folder should be: every write fails.
    QFile blocker(m_fixture.env().configHome() + QStringLiteral("/Halvecor"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ModalAnswerer answerer;
    frm_Main->Timer->setEnabled(true);
    frm_Settings->show();
    edit("Edit1")->setText(QStringLiteral("45"));
    box("CheckBox3")->setChecked(true);
    box("CheckBox6")->setChecked(true);
    // Set after the window is shown, so that a reset to 0 would show that the NoRecent setting had
    // been applied.
    frm_Main->FLastId = 120;
    pressOk();

    QVERIFY(!frm_Settings->isVisible());
    QCOMPARE(frm_Settings->result(), int(QDialog::Accepted));
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Failed to set data for 'Interval'")});
    QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
    // Neither the autostart entry nor the main window saw any of it.
    QVERIFY(!QFile::exists(autostartFile(m_fixture.env())));
    QCOMPARE(frm_Main->Timer->interval(), 30000);
    QCOMPARE(frm_Main->FNoRecent, false);
    QCOMPARE(frm_Main->FLastId, 120);
}

// Starting from Button1, ten Tab presses go around the first page and back to Button1. Hidden
// CheckBox5 gets no stop, and the buttons come before the page control.
void TestSettingsWindow::tabOrderOfFirstPage() {
    frm_Settings->show();
    QVERIFY(waitForActiveWindow(frm_Settings));
    button("Button1")->setFocus();
    QStringList visited;
    for (int i = 0; i < 10; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The page control takes the focus on its tab bar.
        visited << (focus->parentWidget() == pages() ? pages()->objectName() : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, (QStringList{"Button1", "Button2", "PageControl1", "CheckBox1", "CheckBox2",
                                   "CheckBox3", "CheckBox4", "Edit1", "CheckBox6", "Button1"}));
}

HALVECOR_WIDGET_TEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
