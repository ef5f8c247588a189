/*
 * Drives the registration window with QTest: the order of its field checks, trimming, the
 * parameters sent, how each service result is reported, cancel during and outside a press, and
 * keyboard behaviour. Fields are filled by position from an eight-entry list in the order Edit1 to
 * Edit8, and validWith copies the valid list with chosen entries replaced. Registrations that
 * succeed are confirmed by signing in through the program's SOAP client. A SoapResponder supplies
 * the results the service never gives.
 */
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "tests/login/soap_responder.h"
#include "tests/login/window_fixture.h"
#include "tests/support/transport_failure.h"
#include "tests/support/widget_test_main.h"
#include "windows/UnitRegistration.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kEnterLogin = QStringLiteral("Укажите логин");
const QString kEnterPassword = QStringLiteral("Укажите пароль");
const QString kMismatch = QStringLiteral("Проверочный пароль не совпадает");
const QString kEnterName = QStringLiteral("Укажите пожалуйста имя");
const QString kEnterEmail = QStringLiteral("Нужно указать E-mail");
const QString kRegistered =
    QStringLiteral("Вы успешно зарегистрированы. Используйте логин и пароль для входа");
const QString kTaken = QStringLiteral("Пользователь с указанными логином уже зарегистрирован");
const QString kFailed =
    QStringLiteral("Произошла ошибка при регистрации. Попробуйте пожалуйста позже.");
const QString kWarmUp = QStringLiteral("GET /soap/halvecor.php -");
const QString kRegistrationCall = QStringLiteral("POST /soap/halvecor.php Registration");

// Login, password, repetition, name, e-mail, backup e-mail, ICQ, telephone.
const QStringList kValid = {
    QStringLiteral("newcomer"),         QStringLiteral("Secret1"),
    QStringLiteral("Secret1"),          QStringLiteral("Иванов Иван"),
    QStringLiteral("ivan@example.org"), QStringLiteral("backup@example.org"),
    QStringLiteral("123456789"),        QStringLiteral("+7 900 000-00-00")};

// Copies kValid and overrides the given indexes, so validWith({{2, "Secret2"}}) changes only the
// repetition.
QStringList validWith(std::initializer_list<std::pair<int, QString>> changes) {
    QStringList fields = kValid;
    for (const auto& [index, text] : changes)
        fields[index] = text;
    return fields;
}

// Edit1 to Edit8 in the same order as kValid, which is also the tab order that keyboardAndMasking
// checks.
QList<QLineEdit*> fields() {
    QList<QLineEdit*> all;
    for (int i = 1; i <= 8; ++i)
        all.append(
            control<QLineEdit>(frm_Registration, qPrintable(QStringLiteral("Edit%1").arg(i))));
    return all;
}

// texts.value(i) gives an empty string past the list's end, so a shorter list clears the remaining
// fields.
void fill(const QStringList& texts) {
    const QList<QLineEdit*> all = fields();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setText(texts.value(i));
}

QStringList shown() {
    QStringList texts;
    for (QLineEdit* field : fields())
        texts.append(field->text());
    return texts;
}

QPushButton* registerButton() {
    return control<QPushButton>(frm_Registration, "Button1");
}
QPushButton* cancelButton() {
    return control<QPushButton>(frm_Registration, "Button2");
}

bool showRegistration() {
    frm_Registration->show();
    return QTest::qWaitForWindowExposed(frm_Registration);
}

} // namespace

class TestRegistrationWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useProgramIdentity(); }

    void checksAndRegistration_data();
    void checksAndRegistration();
    void successClosesAfterMessageAndKeepsFields();
    void takenLoginKeepsWindowOpen();
    void sendsTrimmedFieldsAsTheirParameters();
    void resultsFromResponder_data();
    void resultsFromResponder();
    void cancelClosesWithoutSending();
    void cancelDuringWarmUpWaitsForPress();
    void stoppedServiceShowsErrorBox();
    void keyboardAndMasking();
};

void TestRegistrationWindow::checksAndRegistration_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");

    // The checks run in the order login, password, repetition, name, e-mail, and only the first
    // failure is reported; the two-fault rows show which check wins.
    QTest::newRow("all empty") << QStringList(8, QString()) << kEnterLogin << false;
    QTest::newRow("login of spaces")
        << validWith({{0, QStringLiteral("   ")}}) << kEnterLogin << false;
    QTest::newRow("password of spaces and tabs")
        << validWith({{1, QStringLiteral(" \t ")}, {2, QStringLiteral("\t")}}) << kEnterPassword
        << false;
    QTest::newRow("repetition differs")
        << validWith({{2, QStringLiteral("Secret2")}}) << kMismatch << false;
    // The repetition is compared case-sensitively.
    QTest::newRow("repetition differs in letter case")
        << validWith({{2, QStringLiteral("secret1")}}) << kMismatch << false;
    QTest::newRow("repetition empty") << validWith({{2, QString()}}) << kMismatch << false;
    QTest::newRow("name of spaces")
        << validWith({{3, QStringLiteral("  ")}}) << kEnterName << false;
    QTest::newRow("e-mail empty") << validWith({{4, QString()}}) << kEnterEmail << false;
    QTest::newRow("empty login and empty name: the login wins")
        << validWith({{0, QString()}, {3, QString()}}) << kEnterLogin << false;
    QTest::newRow("mismatch and empty name: the mismatch wins")
        << validWith({{2, QStringLiteral("other")}, {3, QString()}}) << kMismatch << false;
    QTest::newRow("mismatch and empty e-mail: the mismatch wins")
        << validWith({{2, QStringLiteral("other")}, {4, QString()}}) << kMismatch << false;

    // These rows pass: the repetition is compared after trimming, fields 5 to 7 may be empty, and
    // the form of the e-mail is not checked.
    QTest::newRow("repetition with a trailing space passes")
        << validWith({{2, QStringLiteral("Secret1 ")}}) << kRegistered << true;
    // Each padded field trims back to its kValid entry.
    QStringList padded;
    for (const QString& text : kValid)
        padded.append(QStringLiteral(" \t") + text + QStringLiteral("\n "));
    QTest::newRow("spaces around every field") << padded << kRegistered << true;
    QTest::newRow("optional fields empty")
        << validWith({{5, QString()}, {6, QString()}, {7, QString()}}) << kRegistered << true;
    QTest::newRow("e-mail without an at sign is sent as typed")
        << validWith({{4, QStringLiteral("ivan.example.org")}}) << kRegistered << true;
}

void TestRegistrationWindow::checksAndRegistration() {
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    WindowFixture f;
    QVERIFY(f.setUp());
    QVERIFY(showRegistration());

    fill(typed);
    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.texts(), QStringList{message});
    // The window writes each trimmed text back to its field, whether or not a check fails.
    QStringList trimmed;
    for (const QString& text : typed)
        trimmed.append(text.trimmed());
    QCOMPARE(shown(), trimmed);
    // The warm-up runs on every press, before any check.
    QCOMPARE(f.service.requestLog(),
             sent ? QStringList({kWarmUp, kRegistrationCall}) : QStringList{kWarmUp});
    QCOMPARE(frm_Registration->isVisible(), !sent);

    // A nonzero Login result through the program's own client shows the account exists under the
    // trimmed login and password.
    if (sent) {
        // The account exists under the trimmed login and password.
        THTTPRIO client;
        const auto service = NS_halvecor_soap::GetHalvecorPortType(false, QString(), &client);
        QVERIFY(service);
        QVERIFY(service->Login(trimmed[0], trimmed[1]) != 0);
    }
}

// boxesWhenClosed of 1 shows the success message was raised before the window closed.
void TestRegistrationWindow::successClosesAfterMessageAndKeepsFields() {
    WindowFixture f;
    QVERIFY(f.setUp());
    QVERIFY(showRegistration());
    fill(kValid);
    qsizetype boxesWhenClosed = -1;
    connect(frm_Registration, &QDialog::finished, frm_Registration,
            [&] { boxesWhenClosed = f.answerer.boxes().size(); });

    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.texts(), QStringList{kRegistered});
    QCOMPARE(boxesWhenClosed, 1);
    QVERIFY(!frm_Registration->isVisible());

    // The same instance comes back with what was typed, the passwords included.
    QVERIFY(showRegistration());
    QCOMPARE(shown(), kValid);
}

void TestRegistrationWindow::takenLoginKeepsWindowOpen() {
    WindowFixture f;
    QVERIFY(f.setUp());
    // An existing user with the same login makes the service answer that the login is taken.
    f.service.admin({QStringLiteral("add-user"), kValid[0], QStringLiteral("whatever")});
    QVERIFY(showRegistration());
    fill(kValid);

    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.texts(), QStringList{kTaken});
    QVERIFY(frm_Registration->isVisible());
    QCOMPARE(shown(), kValid);
}

// The repetition is not sent, so eight fields give seven parameters; inner spaces, markup and
// Cyrillic survive, and only the ends are trimmed.
void TestRegistrationWindow::sendsTrimmedFieldsAsTheirParameters() {
    WindowFixture f;
    QVERIFY(f.setUp(false));
    SoapResponder responder;
    responder.answerInt(1);
    QVERIFY(responder.start());
    QVERIFY(showRegistration());
    fill({QStringLiteral(" login "), QStringLiteral("\tpass <&> пароль\n"),
          QStringLiteral("pass <&> пароль "), QStringLiteral(" Иванов  Иван "),
          QStringLiteral("mail@example.org "), QStringLiteral(" backup@example.org"),
          QStringLiteral(" 12345 "), QStringLiteral("+7 900\r\n")});

    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.texts(), QStringList{kRegistered});
    const QMap<QString, QString> expected = {
        {QStringLiteral("login"), QStringLiteral("login")},
        {QStringLiteral("pass"), QStringLiteral("pass <&> пароль")},
        {QStringLiteral("name"), QStringLiteral("Иванов  Иван")},
        {QStringLiteral("email"), QStringLiteral("mail@example.org")},
        {QStringLiteral("resemail"), QStringLiteral("backup@example.org")},
        {QStringLiteral("icq"), QStringLiteral("12345")},
        {QStringLiteral("phone"), QStringLiteral("+7 900")}};
    QCOMPARE(responder.lastParameters(), expected);
}

void TestRegistrationWindow::resultsFromResponder_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("messages");
    // Together with the other tests: 1 registers, 2 means the login is taken and 0 is a failure;
    // any other result shows nothing and keeps the window open.
    QTest::newRow("0: failed") << 0 << QStringList{kFailed};
    QTest::newRow("3: not defined") << 3 << QStringList();
    QTest::newRow("-1: not defined") << -1 << QStringList();
}

void TestRegistrationWindow::resultsFromResponder() {
    QFETCH(int, result);
    QFETCH(QStringList, messages);
    WindowFixture f;
    QVERIFY(f.setUp(false));
    SoapResponder responder;
    responder.answerInt(result);
    QVERIFY(responder.start());
    QVERIFY(showRegistration());
    fill(kValid);

    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QCOMPARE(responder.requestLog(), QStringList({kWarmUp, kRegistrationCall}));
    QCOMPARE(f.answerer.texts(), messages);
    QVERIFY(frm_Registration->isVisible());
    QCOMPARE(shown(), kValid);
}

// Cancel sends nothing, not even a warm-up, and leaves the untrimmed text in the fields.
void TestRegistrationWindow::cancelClosesWithoutSending() {
    WindowFixture f;
    QVERIFY(f.setUp());
    QVERIFY(showRegistration());
    fill(validWith({{0, QStringLiteral("  spaced  ")}}));

    QTest::mouseClick(cancelButton(), Qt::LeftButton);

    QVERIFY(!frm_Registration->isVisible());
    QCOMPARE(f.service.requestLog(), QStringList());
    QCOMPARE(f.answerer.texts(), QStringList());
    QCOMPARE(shown(), validWith({{0, QStringLiteral("  spaced  ")}}));
}

void TestRegistrationWindow::cancelDuringWarmUpWaitsForPress() {
    WindowFixture f;
    QVERIFY(f.setUp(false));
    // The warm-up lasts until the test has acted inside it.
    SoapResponder responder;
    // 2 is the taken answer, which alone keeps the window open, so the close seen at the end comes
    // from the cancel.
    responder.answerInt(2);
    responder.holdWarmUps();
    QVERIFY(responder.start());
    QVERIFY(showRegistration());
    fill(kValid);

    bool visibleAfterCancel = false;
    qsizetype callsAtCancel = -1;
    // Inside the press's warm-up wait, the lambda clicks Cancel, notes that the window stays up
    // and that no Registration has gone out, then lets the GET finish.
    QTimer::singleShot(0, frm_Registration, [&] {
        cancelButton()->click();
        visibleAfterCancel = frm_Registration->isVisible();
        callsAtCancel = responder.countRequests(kRegistrationCall);
        responder.release();
    });
    qsizetype boxesWhenClosed = -1;
    connect(frm_Registration, &QDialog::finished, frm_Registration,
            [&] { boxesWhenClosed = f.answerer.boxes().size(); });
    registerButton()->click();

    QCOMPARE(callsAtCancel, 0);
    QVERIFY(visibleAfterCancel);
    // The press ran to its end, then the window closed.
    QCOMPARE(responder.requestLog(), QStringList({kWarmUp, kRegistrationCall}));
    QCOMPARE(f.answerer.texts(), QStringList{kTaken});
    // The taken message was raised before the deferred close.
    QCOMPARE(boxesWhenClosed, 1);
    QVERIFY(!frm_Registration->isVisible());
}

void TestRegistrationWindow::stoppedServiceShowsErrorBox() {
    WindowFixture f;
    QVERIFY(f.setUp());
    QVERIFY(showRegistration());
    f.service.stop();
    // The padded login still comes back trimmed when the transport fails.
    fill(validWith({{0, QStringLiteral(" newcomer ")}}));

    QTest::mouseClick(registerButton(), Qt::LeftButton);

    QCOMPARE(f.answerer.boxes().size(), 1);
    QCOMPARE(f.answerer.boxes().first().icon, QMessageBox::Critical);
    QVERIFY2(transportFailure(f.service.host(), QStringLiteral("Registration"), true)
                 .match(f.answerer.boxes().first().text)
                 .hasMatch(),
             qPrintable(f.answerer.boxes().first().text));
    QVERIFY(frm_Registration->isVisible());
    QCOMPARE(shown(), kValid);
}

void TestRegistrationWindow::keyboardAndMasking() {
    WindowFixture f;
    QVERIFY(f.setUp());
    QVERIFY(showRegistration());

    // Focus starts in Edit1, and Tab moves through all eight fields, Register and Cancel, then
    // back to Edit1.
    const QList<QLineEdit*> edits = fields();
    QCOMPARE(frm_Registration->focusWidget(), edits[0]);
    QList<QWidget*> order(edits.begin(), edits.end());
    order << registerButton() << cancelButton() << edits[0];
    for (int i = 0; i + 1 < order.size(); ++i) {
        QTest::keyClick(order[i], Qt::Key_Tab);
        QCOMPARE(frm_Registration->focusWidget(), order[i + 1]);
    }

    fill(kValid);
    // The password and its repetition show one asterisk per character; the login is shown as
    // typed.
    QCOMPARE(edits[1]->displayText(), QString(kValid[1].size(), u'*'));
    QCOMPARE(edits[2]->displayText(), QString(kValid[2].size(), u'*'));
    QCOMPARE(edits[0]->displayText(), kValid[0]);

    // Neither a default nor a cancel button: Enter in a field and Escape do nothing.
    QTest::keyClick(edits[4], Qt::Key_Return);
    QTest::keyClick(edits[4], Qt::Key_Escape);
    QVERIFY(frm_Registration->isVisible());
    QCOMPARE(f.service.requestLog(), QStringList());
    QCOMPARE(f.answerer.texts(), QStringList());
}

HALVECOR_WIDGET_TEST_MAIN(TestRegistrationWindow)
#include "test_registration_window.moc"
