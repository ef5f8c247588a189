#include "settings/settings_store.h"
#include "tests/login/modal_script.h"
#include "tests/login/window_fixture.h"
#include "tests/support/serial_http_server.h"
#include "tests/support/widget_test_main.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The client against a service that serves one connection at a time: every
// component of the process and the warm-up share one pool of connections, so
// no call waits behind an idle connection the client itself holds open.
class TestSharedConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        useProgramIdentity();
        // A call stalled behind an idle connection fails after this instead
        // of the minute the program waits; the test never times anything.
        qputenv("HALVECOR_STALL_TIMEOUT_MS", "20000");
    }

    void mainWindowCallsAnswerAfterSignIn();
};

void TestSharedConnection::mainWindowCallsAnswerAfterSignIn() {
    WindowFixture f;
    QVERIFY(f.setUp(false));
    SerialHttpServer server;
    server.answer(QStringLiteral("Login"), QStringLiteral("int"), QStringLiteral("1"));
    server.answer(QStringLiteral("CheckBalans"), QStringLiteral("string"), QStringLiteral("25.00"));
    server.answer(QStringLiteral("CheckAcc"), QStringLiteral("string"), QStringLiteral("2104571"));
    QVERIFY(server.start());
    withStore([](SettingsStore& store) { store.WriteBool(QStringLiteral("FirstTime"), true); });

    ModalScript script;
    script.when(frm_Login, [] {
        control<QLineEdit>(frm_Login, "Edit1")->setText(QStringLiteral("demo"));
        control<QLineEdit>(frm_Login, "Edit2")->setText(QStringLiteral("demo123"));
        control<QPushButton>(frm_Login, "Button1")->click();
    });

    frm_Main->show();

    QCOMPARE(script.stepsRun(), 1);
    QCOMPARE(frm_Main->FLogin, QStringLiteral("demo"));
    QVERIFY2(f.answerer.texts().isEmpty(), qPrintable(f.answerer.texts().join(u'\n')));
    QCOMPARE(control<QLabel>(frm_Main, "Label4")->text(), QStringLiteral("$25.00"));
    QCOMPARE(control<QLabel>(frm_Main, "Label2")->text(), QStringLiteral("2104571"));
    QCOMPARE(server.requestLog(),
             QStringList({QStringLiteral("GET -"), QStringLiteral("POST Login"),
                          QStringLiteral("POST CheckBalans"), QStringLiteral("POST CheckAcc")}));
    // The warm-up's connection too: it stays in the pool for the calls after it.
    QCOMPARE(server.connectionCount(), 1);
}

HALVECOR_WIDGET_TEST_MAIN(TestSharedConnection)
#include "test_shared_connection.moc"
