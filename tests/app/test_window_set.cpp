/*
 * Tests WindowSet, which creates the program's five windows and sets the frm_* globals: their
 * order, fixed frames and flags, destruction in reverse order, and the first start, in which
 * showing the main window runs the intro and then the sign-in window modally. Start-up paths that
 * end the process run in a child: main() relaunches this binary with "--child <mode>", runChild
 * drives a real start-up there and prints the modal windows it closed and the boxes answered, and
 * the parent compares those lines and the exit code.
 */
#include "app/errors.h"
#include "app/startup.h"
#include "app/window_set.h"
#include "platform/application_end.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/test_environment.h"
#include "tests/support/widgets.h"
#include "windows/UnitIntro.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"
#include "windows/UnitRegistration.h"
#include "windows/UnitSettings.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstring>

namespace {

// Closes whatever modal window is up, the way a user dismisses it, until none is left.
void closeModalWindowsAsTheyAppear(QStringList* closedInOrder) {
    // Parented to qApp so it outlives this function and keeps polling until the application object
    // goes; it is never stopped, and each 10 ms tick closes at most one modal window.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [closedInOrder] {
        // Only a visible modal widget is taken; closing it ends its modal loop, and a later tick
        // picks up whatever opens next.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            closedInOrder->append(modal->objectName());
            modal->close();
        }
    });
    timer->start(10);
}

// The child side of the process tests: a real application run whose outcome
// the parent reads from the exit code and standard output.
int runChild(const char* mode) {
    QTextStream out(stdout);
    ModalAnswerer answerer;
    // Stays -1 for a mode not listed below; the parent expects 0 in every listed mode, even when
    // start-up throws.
    int code = -1;
    if (std::strcmp(mode, "cancel-sign-in") == 0) {
        QStringList closed;
        closeModalWindowsAsTheyAppear(&closed);
        // WindowSet lives inside the start-up function, so the windows are gone before runStartup
        // returns and before the lines are printed.
        code = runStartup([] {
            WindowSet windows;
            frm_Intro->setPageDirectory(qEnvironmentVariable("HALVECOR_BIN_DIR"));
            frm_Main->show();
            if (frm_Main->isVisible())
                QApplication::exec();
        });
        out << "closed:" << closed.join(u',') << '\n';
    } else if (std::strcmp(mode, "throw-exception") == 0) {
        code = runStartup([] { throw EConvertError(QStringLiteral("Сбой при запуске")); });
    } else if (std::strcmp(mode, "throw-other") == 0) {
        code = runStartup([] { throw 42; });
    }
    // One line per box, caption|text|icon as an int, which childProcess_data builds the same way.
    for (const ModalAnswerer::Box& box : answerer.boxes())
        out << "box:" << box.caption << '|' << box.text << '|' << int(box.icon) << '\n';
    return code;
}

} // namespace

class TestWindowSet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createdInOrderWithTheirFrames();
    void destroyedInReverseOrder();
    void firstStartShowsIntroThenSignInThenEnds();
    void childProcess_data();
    void childProcess();
    void childEndsEveryTime();

private:
    // Constructed with the test object, before the first test function, and kept until the last
    // has run.
    TestEnvironment m_env;
};

void TestWindowSet::createdInOrderWithTheirFrames() {
    WindowSet set;
    const QList<QWidget*> expected = {frm_Main, frm_Settings, frm_Login, frm_Intro,
                                      frm_Registration};
    QCOMPARE(set.windows(), expected);

    struct Frame {
        QWidget* window;
        const char* caption;
        QSize size;
    };
    const Frame frames[] = {{frm_Main, "Halvecor", {463, 350}},
                            {frm_Settings, "Настройки", {396, 319}},
                            {frm_Login, "Вход", {315, 144}},
                            {frm_Intro, "Знакомство", {634, 391}},
                            {frm_Registration, "Регистрация", {458, 273}}};
    for (const Frame& f : frames) {
        QVERIFY(f.window);
        QCOMPARE(f.window->windowTitle(), QString::fromUtf8(f.caption));
        QCOMPARE(f.window->size(), f.size);
        QCOMPARE(f.window->minimumSize(), f.size); // fixed border: cannot be resized
        QCOMPARE(f.window->maximumSize(), f.size);
        QVERIFY(!f.window->isVisible());
        const Qt::WindowFlags flags = f.window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    }
}

void TestWindowSet::destroyedInReverseOrder() {
    QStringList destroyed;
    {
        WindowSet set;
        for (QWidget* window : set.windows()) {
            const QString name = window->objectName();
            // The name is taken now, since destroyed fires from the QObject destructor, when only
            // the QObject part is left.
            connect(window, &QObject::destroyed, [&destroyed, name] { destroyed.append(name); });
        }
    }
    QCOMPARE(destroyed, QStringList({"frm_Registration", "frm_Intro", "frm_Login", "frm_Settings",
                                     "frm_Main"}));
    // The globals read as null once the set is gone, so nothing reaches a deleted window through
    // them.
    QVERIFY(!frm_Main && !frm_Settings && !frm_Login && !frm_Intro && !frm_Registration);
}

void TestWindowSet::firstStartShowsIntroThenSignInThenEnds() {
    WindowSet set;
    // The help pages lie beside the program, not beside the test.
    frm_Intro->setPageDirectory(qEnvironmentVariable("HALVECOR_BIN_DIR"));
    QStringList seen;
    // Both start true so that a check which never ran fails the test instead of passing it.
    bool loginVisibleWithIntro = true;
    bool mainVisibleWithLogin = true;
    QTimer timer;
    // frm_Main->show() below returns only after the modal windows close; this timer fires inside
    // their event loops, records each modal window and closes it as a user would.
    connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        seen.append(modal->objectName());
        // What lies behind is sampled while the modal window is up: sign-in must not be on screen
        // with the intro, nor the main window with sign-in.
        if (modal == frm_Intro)
            loginVisibleWithIntro = onScreen(frm_Login);
        if (modal == frm_Login)
            mainVisibleWithLogin = onScreen(frm_Main);
        modal->close();
    });
    timer.start(10);
    frm_Main->show();
    timer.stop();
    QCOMPARE(seen, QStringList({"frm_Intro", "frm_Login"}));
    QVERIFY2(!loginVisibleWithIntro, "the intro window is on the screen alone");
    QVERIFY2(!mainVisibleWithLogin, "the main window waits for the sign-in window");
    QVERIFY2(!frm_Main->isVisible() && !onScreen(frm_Main),
             "a cancelled sign-in closes the main window");
}

void TestWindowSet::childProcess_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("expectedOutput");
    const int critical = int(QMessageBox::Critical);
    QTest::newRow("sign-in cancelled")
        << "cancel-sign-in" << QStringList{"closed:frm_Intro,frm_Login"};
    QTest::newRow("error escapes start-up")
        << "throw-exception"
        << QStringList{QStringLiteral("box:Halvecor|Сбой при запуске.|%1").arg(critical)};
    QTest::newRow("something else escapes start-up")
        << "throw-other" << QStringList{QStringLiteral("box:Halvecor||%1").arg(critical)};
}

void TestWindowSet::childProcess() {
    QFETCH(QString, mode);
    QFETCH(QStringList, expectedOutput);
    QProcess child;
    // Runs this same binary; main() sees --child and the mode and takes the runChild path.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, expectedOutput);
}

// Ending the process after a message box is where a platform's teardown can
// hang (Qt 6.4's Wayland client did about one end in seven), so it is done
// many times over.
void TestWindowSet::childEndsEveryTime() {
    for (int run = 1; run <= 20; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("throw-exception")});
        const bool ended = child.waitForFinished(15000);
        // The child is killed before QVERIFY2, which returns from the test at once on failure.
        if (!ended)
            child.kill();
        QVERIFY2(ended, qPrintable(QStringLiteral("run %1 did not end").arg(run)));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Only the start is checked: the box line shows that the message box came up before the
        // process ended.
        QVERIFY(child.readAllStandardOutput().startsWith("box:Halvecor|"));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The QApplication is made first so the child run has one too; its result goes through
    // halvecor::endApplication rather than a plain return.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return halvecor::endApplication(runChild(argv[2]));
    TestWindowSet test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_set.moc"
