// Bringing a window forward, as far as the windowing system allows: on
// Wayland (run as test_window_activation_wayland) only with an activation
// token, which must not outlive the request.

#include "platform/window_activation.h"
#include "tests/support/widget_test_main.h"
#include "tests/support/widgets.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class TestWindowActivation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void broughtForward_data();
    void broughtForward();
};

void TestWindowActivation::broughtForward_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("no token") << QString();
    QTest::newRow("a token from a later start") << QStringLiteral("weston/Halvecor/17_TIME42");
    QTest::newRow("not a token") << QStringLiteral("two words");
}

void TestWindowActivation::broughtForward() {
    QFETCH(QString, token);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QWidget other;
    QWidget window;
    window.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    halvecor::bringWindowToFront(&window, token);

    // Spent or refused, the token is not handed on to programs started later.
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    QVERIFY(onScreen(&window));
    if (!compositorDecidesActivation())
        QTRY_COMPARE(QApplication::activeWindow(), &window);
}

HALVECOR_WIDGET_TEST_MAIN(TestWindowActivation)
#include "test_window_activation.moc"
