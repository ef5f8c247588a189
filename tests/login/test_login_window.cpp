/*
 * Drives the sign-in window frm_Login with QTest and checks the outcome of each attempt: trimming,
 * the hand-over to frm_Main, sealed storage, keyboard behaviour, the intro and registration
 * windows, store failures, service errors and warm-up timing. Each test builds its own
 * WindowFixture, whose answerer records the message boxes raised and whose service logs each
 * request. When a test needs results the service never gives, it starts a SoapResponder, which
 * points the client at itself while it lives. The warm-up tests hold the responder's GET and act
 * from a zero-delay timer that fires while the press is still waiting.
 */
#include "settings/settings_store.h"
#include "tests/login/modal_script.h"
#include "tests/login/soap_responder.h"
#include "tests/login/window_fixture.h"
#include "tests/support/transport_failure.h"
#include "tests/support/widget_test_main.h"
#include "windows/UnitIntro.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"
#include "windows/UnitRegistration.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The two log lines follow the "METHOD PATH OPERATION" form that both the fixture's service and a
// SoapResponder record.
const QString kEnterBoth = QStringLiteral("Укажите логин и пароль");
const QString kNotFound = QStringLiteral("Пользователь с указанными логином и паролем не найден");
const QString kWarmUp = QStringLiteral("GET /soap/halvecor.php -");
const QString kLoginCall = QStringLiteral("POST /soap/halvecor.php Login");

// Found by object name on each call: Edit1 is the login field, Edit2 the password field and
// Button1 the sign-in button.
QLineEdit* loginField() {
    return control<QLineEdit>(frm_Login, "Edit1");
}
QLineEdit* passwordField() {
    return control<QLineEdit>(frm_Login, "Edit2");
}
QPushButton* signInButton() {
    return control<QPushButton>(frm_Login, "Button1");
}

// FirstTime set to true keeps the intro window from opening when the sign-in window is shown, as
// introUnlessFirstTime checks.
void skipIntro() {
    withStore([](SettingsStore& store) { store.WriteBool(QStringLiteral("FirstTime"), true); });
}

// show runs the window's show handler, so any window it opens has come and gone before the
// exposure wait begins.
bool showSignIn() {
    frm_Login->show();
    return QTest::qWaitForWindowExposed(frm_Login);
}

// True when either key exists, so a store holding only a login also fails the tests that expect
// nothing saved.
bool storeHoldsCredentials() {
    bool held = false;
    withStore([&](SettingsStore& store) {
        held = store.ValueExists(QStringLiteral("Login")) ||
               store.ValueExists(QStringLiteral("Password"));
    });
    return held;
}

} // namespace

class TestLoginWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useProgramIdentity(); }

    void signInHandsOverAndStoresSealed();
    void unknownUserIsRefused();
    void emptyAfterTrimming_data();
    void emptyAfterTrimming();
    void enterSignsIn_data();
    void enterSignsIn();
    void keyboardAndMasking();
    void savedSignInData_data();
    void savedSignInData();
    void introUnlessFirstTime_data();
    void introUnlessFirstTime();
    void failedStoreReadStillOpens();
    void failedStoreWriteKeepsWindowOpen();
    void anyResultButZeroIsSuccess_data();
    void anyResultButZeroIsSuccess();
    void stoppedServiceShowsErrorBox();
    void faultShowsErrorBoxAndNextPressTriesAgain();
    void closeDuringWarmUpWaitsForPress_data();
    void closeDuringWarmUpWaitsForPress();
    void secondPressDuringWarmUpRunsWholeAttempt_data();
    void secondPressDuringWarmUpRunsWholeAttempt();
    void registrationLinkOpensRegistration();
};

// Signs in with padded fields against the fixture's service, then checks the hand-over, the
// trimmed text written back, the two requests and the sealed store.
void TestLoginWindow::signInHandsOverAndStoresSealed() {
    WindowFixture f;
    QVERIFY(f.setUp());
    // Inner spaces belong to the password; markup and Cyrillic must travel intact.
    const QString password = QStringLiteral("Pa55 <&> пароль");
    f.service.admin({QStringLiteral("add-user"), QStringLiteral("demo"), password});
    skipIntro();
    QVERIFY(showSignIn());

    loginField()->setText(QStringLiteral(" \t demo  "));
    // The leading \x01 is not whitespace to QString::trimmed, yet the expected password lacks it:
    // the window's trimming also strips control characters, while inner spaces stay.
    passwordField()->setText(u"\x01 " + password + u"\r\n");
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    // An empty list means no message box was raised during the attempt.
    QCOMPARE(f.answerer.texts(), QStringList());
    QCOMPARE(frm_Main->FLogin, QStringLiteral("demo"));
    QCOMPARE(frm_Main->FPassword, password);
    QCOMPARE(loginField()->text(), QStringLiteral("demo"));
    QCOMPARE(passwordField()->text(), password);
    QVERIFY(!frm_Login->isVisible());
    // Exactly one warm-up GET, then one Login POST, in that order.
    QCOMPARE(f.service.requestLog(), QStringList({kWarmUp, kLoginCall}));

    QString storedLogin;
    QString storedPassword;
    withStore([&](SettingsStore& store) {
        storedLogin = store.ReadString(QStringLiteral("Login"));
        // ReadProtectedString opens the sealed value, so a match shows the whole password was
        // kept.
        storedPassword = store.ReadProtectedString(QStringLiteral("Password"));
    });
    QCOMPARE(storedLogin, QStringLiteral("demo"));
    QCOMPARE(storedPassword, password);

    // Sealed: no file of the user's holds the password in any plain form.
    const QByteArray files = contentsOfAllFiles(f.env.path(QString()));
    // The login is stored as plain text. The checks below look for the password as UTF-8, as
    // Base64, as raw UTF-16, and for its ASCII start alone.
    QVERIFY(files.contains("demo"));
    QVERIFY(!files.contains("Pa55"));
    QVERIFY(!files.contains(password.toUtf8()));
    QVERIFY(!files.contains(password.toUtf8().toBase64()));
    // Raw UTF-16 in host byte order: the password's 15 code units give 30 bytes.
    QVERIFY(!files.contains(
        QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
}

// A refusal leaves things as typed: one message under the Halvecor caption, nothing handed over or
// stored, and the window still open.
void TestLoginWindow::unknownUserIsRefused() {
    WindowFixture f;
    QVERIFY(f.setUp());
    f.service.admin({QStringLiteral("add-user"), QStringLiteral("demo"), QStringLiteral("right")});
    skipIntro();
    QVERIFY(showSignIn());

    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("wrong"));
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.texts(), QStringList{kNotFound});
    QCOMPARE(f.answerer.boxes().first().caption, QStringLiteral("Halvecor"));
    QVERIFY(frm_Main->FLogin.isEmpty());
    QVERIFY(frm_Main->FPassword.isEmpty());
    QVERIFY(!storeHoldsCredentials());
    QVERIFY(frm_Login->isVisible());
    QCOMPARE(loginField()->text(), QStringLiteral("demo"));
    QCOMPARE(passwordField()->text(), QStringLiteral("wrong"));
}

void TestLoginWindow::emptyAfterTrimming_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shownLogin");
    QTest::addColumn<QString>("shownPassword");
    // In each row one field trims to nothing. The shown values are the trimmed texts the window
    // writes back even though the attempt stops, e.g. " secret " comes back as "secret".
    QTest::newRow("both empty") << QString() << QString() << QString() << QString();
    QTest::newRow("login of spaces") << QStringLiteral("    ") << QStringLiteral(" secret ")
                                     << QString() << QStringLiteral("secret");
    QTest::newRow("password of control characters")
        << QStringLiteral("demo") << QStringLiteral("\t\r\n \x1f\x01") << QStringLiteral("demo")
        << QString();
}

void TestLoginWindow::emptyAfterTrimming() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, shownLogin);
    QFETCH(QString, shownPassword);
    WindowFixture f;
    QVERIFY(f.setUp());
    skipIntro();
    QVERIFY(showSignIn());

    loginField()->setText(login);
    passwordField()->setText(password);
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    // The same single message appears whichever field is empty.
    QCOMPARE(f.answerer.texts(), QStringList{kEnterBoth});
    QCOMPARE(loginField()->text(), shownLogin);
    QCOMPARE(passwordField()->text(), shownPassword);
    // The warm-up ran; nothing was asked of the service.
    QCOMPARE(f.service.requestLog(), QStringList{kWarmUp});
    QVERIFY(frm_Login->isVisible());
    QVERIFY(frm_Main->FLogin.isEmpty());
}

void TestLoginWindow::enterSignsIn_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Return in either field and keypad Enter (Key_Enter with KeypadModifier) in the password
    // field each start an attempt, as a click does.
    QTest::newRow("Return in the login") << QByteArray("Edit1") << int(Qt::Key_Return) << 0;
    QTest::newRow("Return in the password") << QByteArray("Edit2") << int(Qt::Key_Return) << 0;
    QTest::newRow("keypad Enter in the password")
        << QByteArray("Edit2") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestLoginWindow::enterSignsIn() {
    QFETCH(QByteArray, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    WindowFixture f;
    QVERIFY(f.setUp());
    f.service.admin({QStringLiteral("add-user"), QStringLiteral("demo"), QStringLiteral("secret")});
    skipIntro();
    QVERIFY(showSignIn());

    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));
    // The row's object name picks the field that receives the key.
    QTest::keyClick(control<QLineEdit>(frm_Login, field.constData()), Qt::Key(key),
                    Qt::KeyboardModifiers(modifiers));

    QCOMPARE(f.answerer.texts(), QStringList());
    QCOMPARE(frm_Main->FLogin, QStringLiteral("demo"));
    QVERIFY(!frm_Login->isVisible());
}

void TestLoginWindow::keyboardAndMasking() {
    WindowFixture f;
    QVERIFY(f.setUp(false));
    skipIntro();
    QVERIFY(showSignIn());

    // Focus starts in the login field, and Tab cycles from login to password to the button and
    // back to login.
    QCOMPARE(frm_Login->focusWidget(), loginField());
    QTest::keyClick(loginField(), Qt::Key_Tab);
    QCOMPARE(frm_Login->focusWidget(), passwordField());
    QTest::keyClick(passwordField(), Qt::Key_Tab);
    QCOMPARE(frm_Login->focusWidget(), signInButton());
    QTest::keyClick(signInButton(), Qt::Key_Tab);
    QCOMPARE(frm_Login->focusWidget(), loginField());

    passwordField()->setText(QStringLiteral("pä s"));
    // Four characters, the non-ASCII ä and the space included, give four asterisks: one per
    // character, not per byte.
    QCOMPARE(passwordField()->displayText(), QStringLiteral("****"));

    // No cancel key: only the title bar or Alt+F4 dismisses the window.
    QTest::keyClick(loginField(), Qt::Key_Escape);
    QVERIFY(frm_Login->isVisible());
}

void TestLoginWindow::savedSignInData_data() {
    QTest::addColumn<QVariant>("saveAuthData"); // invalid: absent
    QTest::addColumn<bool>("credentialsStored");
    QTest::addColumn<QString>("shownLogin");
    QTest::addColumn<QString>("shownPassword");
    // Saved data shows only when SaveAuthData is true. Then the stored pair replaces the typed
    // text, or both fields are cleared when nothing is stored. False or absent leaves the earlier
    // text.
    QTest::newRow("true") << QVariant(true) << true << QStringLiteral("demo")
                          << QStringLiteral("secret");
    QTest::newRow("true, nothing stored") << QVariant(true) << false << QString() << QString();
    QTest::newRow("false") << QVariant(false) << true << QStringLiteral("typed")
                           << QStringLiteral("typed-pw");
    QTest::newRow("absent") << QVariant() << true << QStringLiteral("typed")
                            << QStringLiteral("typed-pw");
}

void TestLoginWindow::savedSignInData() {
    QFETCH(QVariant, saveAuthData);
    QFETCH(bool, credentialsStored);
    QFETCH(QString, shownLogin);
    QFETCH(QString, shownPassword);
    WindowFixture f;
    QVERIFY(f.setUp(false));
    // Written before the window is shown, since its show handler reads the store.
    withStore([&](SettingsStore& store) {
        store.WriteBool(QStringLiteral("FirstTime"), true);
        if (saveAuthData.isValid())
            store.WriteBool(QStringLiteral("SaveAuthData"), saveAuthData.toBool());
        if (credentialsStored) {
            store.WriteString(QStringLiteral("Login"), QStringLiteral("demo"));
            store.WriteProtectedString(QStringLiteral("Password"), QStringLiteral("secret"));
        }
    });
    // What the fields held from an earlier showing.
    loginField()->setText(QStringLiteral("typed"));
    passwordField()->setText(QStringLiteral("typed-pw"));

    QVERIFY(showSignIn());
    QCOMPARE(f.answerer.texts(), QStringList());
    QCOMPARE(loginField()->text(), shownLogin);
    QCOMPARE(passwordField()->text(), shownPassword);
}

void TestLoginWindow::introUnlessFirstTime_data() {
    QTest::addColumn<QVariant>("firstTime"); // invalid: absent
    QTest::addColumn<bool>("introShown");
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << true;
    QTest::newRow("true") << QVariant(true) << false;
}

void TestLoginWindow::introUnlessFirstTime() {
    QFETCH(QVariant, firstTime);
    QFETCH(bool, introShown);
    WindowFixture f;
    QVERIFY(f.setUp(false));
    if (firstTime.isValid()) {
        withStore([&](SettingsStore& store) {
            store.WriteBool(QStringLiteral("FirstTime"), firstTime.toBool());
        });
    }
    // The intro window runs modally inside show(). The step notes whether the sign-in window was
    // already on screen, then closes the intro so show can return.
    ModalScript script;
    bool signInOnScreenWithIntro = true;
    script.when(frm_Intro, [&] {
        signInOnScreenWithIntro = onScreen(frm_Login);
        frm_Intro->close();
    });

    // The show handler runs inside show(): an intro window has come and gone when it returns.
    frm_Login->show();
    // Absent and false both bring up the intro, so the step ran once; true means it never ran.
    QCOMPARE(script.stepsRun(), introShown ? 1 : 0);
    if (introShown)
        QVERIFY(!signInOnScreenWithIntro);
    QVERIFY(QTest::qWaitForWindowExposed(frm_Login));
}

void TestLoginWindow::failedStoreReadStillOpens() {
    WindowFixture f;
    QVERIFY(f.setUp(false));
    // FirstTime is absent, so only the failed read keeps the intro window away.
    withStore([](SettingsStore& store) {
        // SaveAuthData stored as the string "yes" rather than a boolean makes the window's read of
        // it fail.
        store.WriteString(QStringLiteral("SaveAuthData"), QStringLiteral("yes"));
    });
    ModalScript script;
    script.when(frm_Intro, [] { frm_Intro->close(); });

    QVERIFY(showSignIn());
    // Exactly one critical box, naming the key that could not be read, and the window still opens.
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(f.answerer.boxes().first().text,
             QStringLiteral("Failed to get data for 'SaveAuthData'"));
    QCOMPARE(script.stepsRun(), 0);
    QVERIFY(frm_Login->isVisible());
}

void TestLoginWindow::failedStoreWriteKeepsWindowOpen() {
    WindowFixture f;
    QVERIFY(f.setUp());
    f.service.admin({QStringLiteral("add-user"), QStringLiteral("demo"), QStringLiteral("secret")});
    skipIntro();
    QVERIFY(showSignIn());
    // A file where the settings directory belongs: the store cannot be written.
    const QString settingsDirectory = f.env.configHome() + QStringLiteral("/Halvecor");
    QVERIFY(QDir(settingsDirectory).removeRecursively());
    QFile blocker(settingsDirectory);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    // Only one box: the write of Login fails and no further failed write is reported.
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(f.answerer.boxes().first().text, QStringLiteral("Failed to set data for 'Login'"));
    // Handed over before the store was written: closing the window now signs in.
    QCOMPARE(frm_Main->FLogin, QStringLiteral("demo"));
    QCOMPARE(frm_Main->FPassword, QStringLiteral("secret"));
    // A failed write keeps the sign-in window open.
    QVERIFY(frm_Login->isVisible());
}

// Only 0 refuses; 1, 2 and -1 all sign in.
void TestLoginWindow::anyResultButZeroIsSuccess_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("-1") << -1 << true;
    QTest::newRow("0") << 0 << false;
}

void TestLoginWindow::anyResultButZeroIsSuccess() {
    QFETCH(int, result);
    QFETCH(bool, accepted);
    WindowFixture f;
    QVERIFY(f.setUp(false));
    // Made after f.setUp, so its destructor, which runs before f's, puts the two variables back to
    // what they were after setup.
    SoapResponder responder;
    responder.answerInt(result);
    QVERIFY(responder.start());
    skipIntro();
    QVERIFY(showSignIn());

    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    // The responder received the same warm-up GET and Login POST that the fixture's service gets.
    QCOMPARE(responder.requestLog(), QStringList({kWarmUp, kLoginCall}));
    QCOMPARE(f.answerer.texts(), accepted ? QStringList() : QStringList{kNotFound});
    QCOMPARE(frm_Main->FLogin, accepted ? QStringLiteral("demo") : QString());
    // Credentials are stored exactly when the result is accepted.
    QCOMPARE(storeHoldsCredentials(), accepted);
    QCOMPARE(frm_Login->isVisible(), !accepted);
}

void TestLoginWindow::stoppedServiceShowsErrorBox() {
    WindowFixture f;
    QVERIFY(f.setUp());
    f.service.admin({QStringLiteral("add-user"), QStringLiteral("demo"), QStringLiteral("secret")});
    skipIntro();
    QVERIFY(showSignIn());
    // Stopped after the window is showing, so the failure hits the attempt itself.
    f.service.stop();

    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    // transportFailure builds a pattern for this host and the Login operation; on a mismatch,
    // QVERIFY2 prints the text that was actually shown.
    QVERIFY2(transportFailure(f.service.host(), QStringLiteral("Login"), true)
                 .match(f.answerer.boxes().first().text)
                 .hasMatch(),
             qPrintable(f.answerer.boxes().first().text));
    QVERIFY(frm_Main->FLogin.isEmpty());
    QVERIFY(!storeHoldsCredentials());
    QVERIFY(frm_Login->isVisible());
}

void TestLoginWindow::faultShowsErrorBoxAndNextPressTriesAgain() {
    WindowFixture f;
    QVERIFY(f.setUp(false));
    SoapResponder responder;
    // The box shows this text with a period appended.
    responder.answerFault(QStringLiteral("Сервис временно недоступен"));
    QVERIFY(responder.start());
    skipIntro();
    QVERIFY(showSignIn());

    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));
    QTest::mouseClick(signInButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(f.answerer.boxes().first().text, QStringLiteral("Сервис временно недоступен."));
    QVERIFY(frm_Main->FLogin.isEmpty());
    QVERIFY(!storeHoldsCredentials());
    QVERIFY(frm_Login->isVisible());

    // answerInt clears the fault, so the next press gets result 1: no new box appears, and the
    // window signs in and hides.
    responder.answerInt(1);
    QTest::mouseClick(signInButton(), Qt::LeftButton);
    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(frm_Main->FLogin, QStringLiteral("demo"));
    QVERIFY(!frm_Login->isVisible());
}

void TestLoginWindow::closeDuringWarmUpWaitsForPress_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("handedOver");
    QTest::newRow("accepted") << 1 << QStringList() << QStringLiteral("demo");
    QTest::newRow("refused") << 0 << QStringList{kNotFound} << QString();
}

// A held warm-up keeps the press waiting in an event loop, and the zero-delay timer fires inside
// that wait.
void TestLoginWindow::closeDuringWarmUpWaitsForPress() {
    QFETCH(int, result);
    QFETCH(QStringList, messages);
    QFETCH(QString, handedOver);
    WindowFixture f;
    QVERIFY(f.setUp(false));
    // The warm-up lasts until the test has acted inside it.
    SoapResponder responder;
    responder.answerInt(result);
    responder.holdWarmUps();
    QVERIFY(responder.start());
    skipIntro();
    QVERIFY(showSignIn());
    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));

    bool visibleAfterClose = false;
    // -1 means the timer's lambda never ran.
    qsizetype callsAtClose = -1;
    // Inside the press's wait, the lambda closes the window, notes that it stays up and that no
    // Login has gone out, then lets the held GET finish.
    QTimer::singleShot(0, frm_Login, [&] {
        frm_Login->close();
        visibleAfterClose = frm_Login->isVisible();
        callsAtClose = responder.countRequests(kLoginCall);
        responder.release();
    });
    qsizetype boxesWhenClosed = -1;
    // The box count at finished tells whether the result's message came before the close.
    connect(frm_Login, &QDialog::finished, frm_Login,
            [&] { boxesWhenClosed = f.answerer.boxes().size(); });
    signInButton()->click();

    // The close waited for the press: no Login had been sent yet and the window was still visible.
    QCOMPARE(callsAtClose, 0);
    QVERIFY(visibleAfterClose);
    // The press ran to its end, then the window closed.
    QCOMPARE(responder.requestLog(), QStringList({kWarmUp, kLoginCall}));
    QCOMPARE(f.answerer.texts(), messages);
    QCOMPARE(boxesWhenClosed, messages.size());
    QCOMPARE(frm_Main->FLogin, handedOver);
    QVERIFY(!frm_Login->isVisible());
}

void TestLoginWindow::secondPressDuringWarmUpRunsWholeAttempt_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    // Refused gives one message per press, and accepted ends with the window closed; both rows log
    // two warm-ups and two Login calls.
    QTest::newRow("refused") << 0 << QStringList{kNotFound, kNotFound} << false;
    QTest::newRow("accepted") << 1 << QStringList() << true;
}

void TestLoginWindow::secondPressDuringWarmUpRunsWholeAttempt() {
    QFETCH(int, result);
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    WindowFixture f;
    QVERIFY(f.setUp(false));
    SoapResponder responder;
    responder.answerInt(result);
    responder.holdWarmUps();
    QVERIFY(responder.start());
    skipIntro();
    QVERIFY(showSignIn());
    loginField()->setText(QStringLiteral("demo"));
    passwordField()->setText(QStringLiteral("secret"));

    qsizetype callsAtSecondPress = -1;
    // The second press starts inside the first press's warm-up wait; release comes first, or the
    // second press's own warm-up would be held too.
    QTimer::singleShot(0, frm_Login, [&] {
        callsAtSecondPress = responder.countRequests(kLoginCall);
        responder.release();
        signInButton()->click();
    });
    signInButton()->click();

    // The second press found no Login sent yet, and each press still made its own warm-up and
    // Login call.
    QCOMPARE(callsAtSecondPress, 0);
    QCOMPARE(responder.countRequests(kWarmUp), 2);
    QCOMPARE(responder.countRequests(kLoginCall), 2);
    QCOMPARE(f.answerer.texts(), messages);
    QCOMPARE(frm_Login->isVisible(), !closed);
    QCOMPARE(frm_Main->FLogin, closed ? QStringLiteral("demo") : QString());
}

void TestLoginWindow::registrationLinkOpensRegistration() {
    WindowFixture f;
    QVERIFY(f.setUp());
    skipIntro();
    QVERIFY(showSignIn());
    loginField()->setText(QStringLiteral("typed"));

    ModalScript script;
    script.when(frm_Registration, [] {
        control<QLineEdit>(frm_Registration, "Edit1")->setText(QStringLiteral("newcomer"));
        frm_Registration->close();
    });
    // Label3 opens the registration window modally; the script types a login there and closes the
    // window.
    QTest::mouseClick(control<QLabel>(frm_Login, "Label3"), Qt::LeftButton);

    QCOMPARE(script.stepsRun(), 1);
    QVERIFY(!frm_Registration->isVisible());
    QVERIFY(frm_Login->isVisible());
    // Text typed in the registration window is not copied back to the sign-in login.
    QCOMPARE(loginField()->text(), QStringLiteral("typed"));
    // Opening the registration window sends nothing, not even a warm-up.
    QCOMPARE(f.service.requestLog(), QStringList());
    QCOMPARE(f.answerer.texts(), QStringList());
}

HALVECOR_WIDGET_TEST_MAIN(TestLoginWindow)
#include "test_login_window.moc"
