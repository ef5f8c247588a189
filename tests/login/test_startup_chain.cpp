/*
 * Drives the start-up chain through a ModalScript: each test builds a WindowFixture, registers
 * what a user does when a given window comes up as the modal window, shows the main window, and
 * then checks which windows were on screen at each step and what the main window kept. The first
 * test closes both windows without credentials; the second adds a user to the fixture's service,
 * marks the intro as already seen and signs in.
 */
#include "settings/settings_store.h"
#include "tests/login/modal_script.h"
#include "tests/login/window_fixture.h"
#include "tests/support/widget_test_main.h"
#include "windows/UnitIntro.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The first windows of a run, as start-up shows them: the main window's show
// handler opens the sign-in window, whose show handler opens the intro window.
class TestStartupChain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useProgramIdentity(); }

    void firstStartShowsIntroAloneThenSignIn();
    void signInLeadsToMainWindow();
};

void TestStartupChain::firstStartShowsIntroAloneThenSignIn() {
    WindowFixture f;
    QVERIFY(f.setUp());

    ModalScript script;
    // Every flag starts at the value its assertion rejects, so a scripted step that never runs
    // fails the test instead of passing by default.
    bool signInOnScreenWithIntro = true;
    bool mainOnScreenWithIntro = true;
    bool signInOnScreenAfterIntro = false;
    bool mainOnScreenWithSignIn = true;
    script.when(frm_Intro, [&] {
        signInOnScreenWithIntro = onScreen(frm_Login);
        mainOnScreenWithIntro = onScreen(frm_Main);
        frm_Intro->close();
    });
    script.when(frm_Login, [&] {
        signInOnScreenAfterIntro = onScreen(frm_Login);
        mainOnScreenWithSignIn = onScreen(frm_Main);
        frm_Login->close();
    });

    // The whole chain runs nested inside this call: the steps have run by the time show() returns,
    // which is why the counts are checked straight after it.
    frm_Main->show();

    QCOMPARE(script.stepsRun(), 2);
    QVERIFY(!signInOnScreenWithIntro);
    QVERIFY(!mainOnScreenWithIntro);
    QVERIFY(signInOnScreenAfterIntro);
    QVERIFY(!mainOnScreenWithSignIn);
    // Closed without credentials: the main window closes itself, which ends the run.
    QVERIFY(frm_Main->FLogin.isEmpty());
    QTRY_VERIFY(!frm_Main->isVisible());
    // A sign-in closed without credentials sends no request to the service at all.
    QVERIFY(f.service.requestLog().isEmpty());
}

void TestStartupChain::signInLeadsToMainWindow() {
    WindowFixture f;
    QVERIFY(f.setUp());
    f.service.admin({QStringLiteral("add-user"), QStringLiteral("demo"), QStringLiteral("secret")});
    // FirstTime set to true keeps the intro window out of the chain, so the sign-in window is the
    // one step that runs.
    withStore([](SettingsStore& store) { store.WriteBool(QStringLiteral("FirstTime"), true); });

    ModalScript script;
    script.when(frm_Login, [] {
        control<QLineEdit>(frm_Login, "Edit1")->setText(QStringLiteral("demo"));
        control<QLineEdit>(frm_Login, "Edit2")->setText(QStringLiteral("secret"));
        control<QPushButton>(frm_Login, "Button1")->click();
    });

    frm_Main->show();

    QCOMPARE(script.stepsRun(), 1);
    QCOMPARE(frm_Main->FLogin, QStringLiteral("demo"));
    QCOMPARE(frm_Main->FPassword, QStringLiteral("secret"));
    QVERIFY(!frm_Login->isVisible());
    // The sign-in window is already hidden; this waits until the main window is actually exposed
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(frm_Main));
}

HALVECOR_WIDGET_TEST_MAIN(TestStartupChain)
#include "test_startup_chain.moc"
