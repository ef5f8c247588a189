/*
 * Drives the intro window frm_Intro with Qt Test. init writes four small RTF help pages, each
 * holding its own unique word, into a private pages directory and points the window at them;
 * cleanup tears the fixture down. Tests click the window's link labels, buttons and check box.
 * They then check the text shown in the rich edit, the FirstTime value read back from settings,
 * and the message boxes caught by ModalAnswerer. RegistrationCloser closes the registration window
 * from a timer, so a click that brings it up can return, and counts how often it came up.
 */
#include "app/service_host.h"
#include "app/window_set.h"
#include "settings/settings_store.h"
#include "tests/settingswin/window_fixture.h"
#include "tests/support/browser_stub.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/widget_test_main.h"
#include "windows/UnitIntro.h"
#include "windows/UnitRegistration.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

// A word that only its own page holds.
const QStringList kPageWords = {QStringLiteral("alphapage"), QStringLiteral("bravopage"),
                                QStringLiteral("charliepage"), QStringLiteral("deltapage")};

// These helpers find the intro window's controls by their object names.
QPushButton* button(const char* name) {
    return control<QPushButton>(frm_Intro, name);
}
QCheckBox* checkBox() {
    return control<QCheckBox>(frm_Intro, "CheckBox1");
}
QTextEdit* richEdit() {
    return control<QTextEdit>(frm_Intro, "RichEdit1");
}
// The rich edit's plain text, which the tests search for a page's unique word.
QString shownText() {
    return richEdit()->toPlainText();
}

// A real mouse click, so the label's own link handling runs rather than a direct call.
void clickLink(const char* name) {
    QLabel* label = control<QLabel>(frm_Intro, name);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(6, label->height() / 2));
}

// Closes the registration window with the given result as soon as it is up,
// as a user would who registers or gives up.
class RegistrationCloser : public QObject {
public:
    // Fires every 5 ms. On each tick while the registration window is visible, it counts a
    // sighting and ends that window with result.
    explicit RegistrationCloser(int result) {
        connect(&m_timer, &QTimer::timeout, this, [this, result] {
            if (!frm_Registration->isVisible())
                return;
            // seen() is 0 if registration never came up and 1 after one opening, which lets tests
            // tell a button that opens it from one that does not.
            ++m_seen;
            frm_Registration->done(result);
        });
        m_timer.start(5);
    }
    int seen() const { return m_seen; }

private:
    QTimer m_timer;
    int m_seen = 0;
};

} // namespace

// Each slot runs between init and cleanup, so every test starts with fresh pages and fresh
// settings.
class TestIntroWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void linksShowTheirPages_data();
    void linksShowTheirPages();
    void everyShowingStartsWithFirstPage();
    void helpPagesBesideTheProgram();
    void pageLaidOutInTheBox_data();
    void pageLaidOutInTheBox();
    void pictureDrawnWhenFirstShown();
    void registrationButtonOpensRegistrationThenCloses_data();
    void registrationButtonOpensRegistrationThenCloses();
    void webSiteButtonStaysOpenAndStoresNothing();
    void firstTimeWrittenAtEveryClosing_data();
    void firstTimeWrittenAtEveryClosing();
    void refusedWriteStillCloses();
    void missingPageKeepsPreviousPage();
    void missingFirstPageStillShowsWindow();
    void enterRightAfterOpeningPressesRegistration();
    void noDefaultOrCancelButton();
    void tabOrder();

private:
    // Page n is pages/s<n>.rtf in the test environment, the directory init hands to the window.
    QString pagePath(int page) const {
        return m_fixture.env().path(QStringLiteral("pages/s%1.rtf").arg(page));
    }

    WindowFixture m_fixture;
};

void TestIntroWindow::init() {
    m_fixture.setUp();
    // The pages directory must exist before the files are written into it.
    QVERIFY(QDir().mkpath(m_fixture.env().path(QStringLiteral("pages"))));
    for (int page = 1; page <= 4; ++page) {
        QFile file(pagePath(page));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A minimal RTF page in Tahoma where only the word differs; for example, page 2 holds
        // "Help page bravopage".
        file.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs16 Help page " +
                   kPageWords[page - 1].toLatin1() + "\\par}");
    }
    frm_Intro->setPageDirectory(m_fixture.env().path(QStringLiteral("pages")));
}

void TestIntroWindow::cleanup() {
    m_fixture.tearDown();
}

void TestIntroWindow::linksShowTheirPages_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("page");
    // Top to bottom; the names do not follow the order.
    QTest::newRow("Начинаем") << "LinkLabel1" << 1;
    QTest::newRow("Типы сигналов") << "LinkLabel3" << 2;
    QTest::newRow("Правила работы") << "LinkLabel4" << 3;
    QTest::newRow("Регистрация (link)") << "LinkLabel2" << 4;
}

void TestIntroWindow::linksShowTheirPages() {
    QFETCH(QString, link);
    QFETCH(int, page);
    ModalAnswerer answerer;
    RegistrationCloser registration(QDialog::Rejected);
    frm_Intro->show();
    // Away from the first page, so that the first link has something to do.
    clickLink(page == 1 ? "LinkLabel3" : "LinkLabel1");
    clickLink(qPrintable(link));
    // On failure, the shown text itself is printed.
    QVERIFY2(shownText().contains(kPageWords[page - 1]), qPrintable(shownText()));
    for (int other = 1; other <= 4; ++other) {
        if (other != page)
            QVERIFY(!shownText().contains(kPageWords[other - 1]));
    }
    QVERIFY(frm_Intro->isVisible());
    // No link opens registration or a message box, including the last link, which carries the
    // registration title.
    QCOMPARE(registration.seen(), 0);
    QVERIFY(answerer.boxes().isEmpty());
}

// Closing through Button2 and showing again goes back to page 1, even after page 4 was on screen.
void TestIntroWindow::everyShowingStartsWithFirstPage() {
    frm_Intro->show();
    QVERIFY(shownText().contains(kPageWords[0]));
    clickLink("LinkLabel2");
    QVERIFY(shownText().contains(kPageWords[3]));
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY(!frm_Intro->isVisible());
    frm_Intro->show();
    QVERIFY(shownText().contains(kPageWords[0]));
    QVERIFY(!shownText().contains(kPageWords[3]));
}

void TestIntroWindow::helpPagesBesideTheProgram() {
    // The pages the build puts beside the program: each link brings the page
    // that bears its own title.
    frm_Intro->setPageDirectory(qEnvironmentVariable("HALVECOR_BIN_DIR"));
    ModalAnswerer answerer;
    frm_Intro->show();
    // The first page is loaded on show, before any click.
    QVERIFY(shownText().startsWith(QStringLiteral("Начинаем")));
    const QList<std::pair<const char*, QString>> links = {
        {"LinkLabel3", QStringLiteral("Типы сигналов")},
        {"LinkLabel4", QStringLiteral("Правила работы")},
        {"LinkLabel2", QStringLiteral("Регистрация")},
        {"LinkLabel1", QStringLiteral("Начинаем")}};
    // LinkLabel1 comes last, so it must move off page 4 back to the first page.
    for (const auto& [link, title] : links) {
        clickLink(link);
        QVERIFY2(shownText().startsWith(title), link);
    }
    QVERIFY(answerer.boxes().isEmpty());
}

// Each row copies a word-processor RTF fixture in as page 1. aligned lists texts whose first
// characters must share one left edge. framed names a text expected inside a table cell with a
// visible frame, or is empty when there is no such text.
void TestIntroWindow::pageLaidOutInTheBox_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("aligned"); // texts that start at one indent
    QTest::addColumn<QString>("framed");      // a text in a table drawn with its frame
    QTest::newRow("list numbered from 3")
        << "word-listtable-start.rtf"
        << QStringList{"Sign in.", "Use the login", "Start monitoring."} << QString();
    QTest::newRow("letters and roman numbers")
        << "word-listtable-letters.rtf" << QStringList{"In the tray", "As notifications"}
        << QString();
    QTest::newRow("table with merged cells")
        << "word-table-merged.rtf" << QStringList{"EURUSD", "Signal"} << "Signal";
}

void TestIntroWindow::pageLaidOutInTheBox() {
    // Pages as a word processor writes them, in the real text box: what it
    // shows is kept in test-artifacts/rtf/ of the build for a look.
    QFETCH(QString, fixture);
    QFETCH(QStringList, aligned);
    QFETCH(QString, framed);
    QFile::remove(pagePath(1));
    QVERIFY(QFile::copy(QFINDTESTDATA(u"../rtf_reader/fixtures/" + fixture), pagePath(1)));
    frm_Intro->show();
    QVERIFY(QTest::qWaitForWindowExposed(frm_Intro));
    QTextEdit* box = richEdit();
    // Retries until the page text appears, so the grab below shows a loaded page.
    QTRY_VERIFY(box->document()->toPlainText().contains(aligned.first()));
    const QImage shot = box->viewport()->grab().toImage();
    const QString artifacts = qEnvironmentVariable("HALVECOR_BIN_DIR") + u"/../test-artifacts/rtf";
    QVERIFY(QDir().mkpath(artifacts));
    // The picture is named after the fixture without its extension, for example
    // word-table-merged.png.
    QVERIFY(shot.save(artifacts + u'/' + QFileInfo(fixture).completeBaseName() + u".png"));

    // Nothing reaches past the box's width.
    QCOMPARE(box->horizontalScrollBar()->maximum(), 0);
    QList<int> starts;
    for (const QString& text : aligned) {
        QTextCursor found = box->document()->find(text, 0, QTextDocument::FindCaseSensitively);
        QVERIFY2(!found.isNull(), qPrintable(text));
        // Collapses to the start of the match, so cursorRect gives where its first character sits.
        found.setPosition(found.selectionStart());
        starts << box->cursorRect(found).left();
    }
    // Every start is compared with the first; for example, items at 20, 20 and 24 fail on the
    // third.
    for (qsizetype i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] == starts[0],
                 qPrintable(aligned[i] + u" starts at " + QString::number(starts[i]) + u", not " +
                            QString::number(starts[0])));
    if (!framed.isEmpty()) {
        QTextCursor found = box->document()->find(framed, 0, QTextDocument::FindCaseSensitively);
        QVERIFY(found.currentTable());
        found.setPosition(found.selectionStart());
        // Just above the cell's text runs the frame's top edge, drawn dark.
        const QRect text = box->cursorRect(found);
        int darkest = 255;
        // Scans up to 8 pixels above the text, 4 pixels in from its left edge, for the lowest
        // lightness. Below 128 means a dark line was drawn there, not plain background.
        for (int y = qMax(0, text.top() - 8); y < text.top(); ++y)
            darkest = qMin(darkest, shot.pixelColor(text.left() + 4, y).lightness());
        QVERIFY2(darkest < 128, qPrintable(QString::number(darkest)));
    }
}

void TestIntroWindow::pictureDrawnWhenFirstShown() {
    // A start that never shows the welcome window never draws its picture.
    QLabel* image = control<QLabel>(frm_Intro, "Image1");
    QVERIFY(image->pixmap().isNull());
    frm_Intro->show();
    const QPixmap picture = image->pixmap();
    QVERIFY(!picture.isNull());
    // The picture is 120 by 150 device-independent pixels at the window's own pixel ratio, and its
    // corner pixel is transparent.
    QCOMPARE(picture.deviceIndependentSize(), QSizeF(120, 150));
    QCOMPARE(picture.devicePixelRatio(), frm_Intro->devicePixelRatioF());
    QCOMPARE(qAlpha(picture.toImage().pixel(0, 0)), 0);
}

void TestIntroWindow::registrationButtonOpensRegistrationThenCloses_data() {
    QTest::addColumn<int>("registrationResult");
    QTest::newRow("registered") << int(QDialog::Accepted);
    QTest::newRow("cancelled") << int(QDialog::Rejected);
}

// With the box ticked, registering opens the registration window exactly once and closes the intro
// window whatever registration's result. It also stores FirstTime as true.
void TestIntroWindow::registrationButtonOpensRegistrationThenCloses() {
    QFETCH(int, registrationResult);
    RegistrationCloser registration(registrationResult);
    frm_Intro->show();
    checkBox()->setChecked(true);
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    QCOMPARE(registration.seen(), 1);
    QVERIFY(!frm_Intro->isVisible());
    QVERIFY(storedBool(QStringLiteral("FirstTime")));
}

// BrowserStub collects the URLs the window asks to open.
void TestIntroWindow::webSiteButtonStaysOpenAndStoresNothing() {
    BrowserStub browser;
    frm_Intro->show();
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    // Retries until exactly one URL has been collected.
    QTRY_COMPARE(browser.opened.size(), 1);
    QCOMPARE(browser.opened[0], QUrl(ServiceHost::startPage()));
    QVERIFY(browser.opened[0].toString().endsWith(QStringLiteral("/?from=app")));
    QVERIFY(frm_Intro->isVisible());
    // This button leaves FirstTime unwritten.
    QVERIFY(!storedExists(QStringLiteral("FirstTime")));
}

// Covers the three ways out (the Вход button, the Регистрация button and closing the window), each
// with the box ticked and unticked: six rows.
void TestIntroWindow::firstTimeWrittenAtEveryClosing_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("ticked");
    for (const char* way : {"Вход", "Регистрация", "close"}) {
        QTest::addRow("%s, ticked", way) << QString::fromUtf8(way) << true;
        QTest::addRow("%s, unticked", way) << QString::fromUtf8(way) << false;
    }
}

void TestIntroWindow::firstTimeWrittenAtEveryClosing() {
    QFETCH(QString, way);
    QFETCH(bool, ticked);
    RegistrationCloser registration(QDialog::Rejected);
    // A value left by an earlier run is overwritten either way.
    {
        SettingsStore reg;
        reg.OpenKey(kProgramKey, true);
        // Seeds the opposite of what the row expects, so a pass proves the value was written at
        // closing.
        reg.WriteBool(QStringLiteral("FirstTime"), !ticked);
    }
    frm_Intro->show();
    if (ticked)
        QTest::mouseClick(checkBox(), Qt::LeftButton, {}, QPoint(6, checkBox()->height() / 2));
    QCOMPARE(checkBox()->isChecked(), ticked);
    if (way == QStringLiteral("Вход"))
        QTest::mouseClick(button("Button2"), Qt::LeftButton);
    else if (way == QStringLiteral("Регистрация"))
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
    else
        frm_Intro->close();
    QVERIFY(!frm_Intro->isVisible());
    QVERIFY(storedExists(QStringLiteral("FirstTime")));
    QCOMPARE(storedBool(QStringLiteral("FirstTime")), ticked);
}

void TestIntroWindow::refusedWriteStillCloses() {
    // A plain file where the settings folder should be: the write fails, and
    // the user still gets on to the sign-in window.
    QFile blocker(m_fixture.env().configHome() + QStringLiteral("/Halvecor"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ModalAnswerer answerer;
    frm_Intro->show();
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    QVERIFY(!frm_Intro->isVisible());
    // The failed write brings up exactly one message box, holding the store's error text.
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Failed to set data for 'FirstTime'")});
}

// A missing page brings up one critical box naming the file, and page 2 stays on screen.
void TestIntroWindow::missingPageKeepsPreviousPage() {
    QVERIFY(QFile::remove(pagePath(3)));
    ModalAnswerer answerer;
    frm_Intro->show();
    clickLink("LinkLabel3");
    QVERIFY(shownText().contains(kPageWords[1]));
    clickLink("LinkLabel4");
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes()[0].caption, QStringLiteral("Halvecor"));
    QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Critical);
    QCOMPARE(
        answerer.boxes()[0].text,
        QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(pagePath(3)));
    QVERIFY(shownText().contains(kPageWords[1]));
    QVERIFY(frm_Intro->isVisible());
    // The window stays usable.
    clickLink("LinkLabel2");
    QVERIFY(shownText().contains(kPageWords[3]));
}

// With page 1 missing, the window still shows, with one error box and an empty text box.
void TestIntroWindow::missingFirstPageStillShowsWindow() {
    QVERIFY(QFile::remove(pagePath(1)));
    ModalAnswerer answerer;
    frm_Intro->show();
    QVERIFY(frm_Intro->isVisible());
    QCOMPARE(answerer.boxes().size(), 1);
    QVERIFY(answerer.boxes()[0].text.startsWith(
        QStringLiteral("Cannot open file \"%1\".").arg(pagePath(1))));
    QCOMPARE(shownText(), QString());
}

// Button1 has the focus on show, so Return presses it and opens registration.
void TestIntroWindow::enterRightAfterOpeningPressesRegistration() {
    RegistrationCloser registration(QDialog::Rejected);
    frm_Intro->show();
    QVERIFY(waitForActiveWindow(frm_Intro));
    QCOMPARE(QApplication::focusWidget(), button("Button1"));
    QTest::keyClick(frm_Intro->windowHandle(), Qt::Key_Return);
    QCOMPARE(registration.seen(), 1);
    QVERIFY(!frm_Intro->isVisible());
}

// With the focus on the check box, neither Return, keypad Enter nor Escape does anything: no
// button is the default and Escape does not close the window.
void TestIntroWindow::noDefaultOrCancelButton() {
    RegistrationCloser registration(QDialog::Rejected);
    frm_Intro->show();
    QVERIFY(waitForActiveWindow(frm_Intro));
    checkBox()->setFocus();
    QTest::keyClick(frm_Intro->windowHandle(), Qt::Key_Return);
    QTest::keyClick(frm_Intro->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(frm_Intro->windowHandle(), Qt::Key_Escape);
    QVERIFY(frm_Intro->isVisible());
    QCOMPARE(registration.seen(), 0);
    QVERIFY(!storedExists(QStringLiteral("FirstTime")));
    // Enter on another focused button presses that one.
    button("Button2")->setFocus();
    QTest::keyClick(frm_Intro->windowHandle(), Qt::Key_Return);
    QVERIFY(!frm_Intro->isVisible());
    QCOMPARE(registration.seen(), 0);
}

// Tab runs from Button1 through Button2, Button3, CheckBox1 and RichEdit1; the sixth step shows
// the wrap back to Button1.
void TestIntroWindow::tabOrder() {
    frm_Intro->show();
    QVERIFY(waitForActiveWindow(frm_Intro));
    QStringList visited;
    for (int i = 0; i < 6; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(frm_Intro->windowHandle(), Qt::Key_Tab);
    }
    QCOMPARE(visited,
             (QStringList{"Button1", "Button2", "Button3", "CheckBox1", "RichEdit1", "Button1"}));
}

HALVECOR_WIDGET_TEST_MAIN(TestIntroWindow)
#include "test_intro_window.moc"
