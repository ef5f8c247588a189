/*
 * Tests the signal notifiers. balloonText cuts text to at most 255 characters.
 * ChoosingSignalNotifier picks a tray or a fallback notifier and moves to the tray once one
 * appears. TraySignalNotifier turns only a single click on its QSystemTrayIcon into activated, and
 * createSignalNotifier reports no tray where the platform has none. Desktop stands in for the
 * desktop: its lambdas count tray checks and keep QPointers to the notifiers the chooser makes,
 * which become null when the chooser deletes them.
 */
#include "platform/signal_notifier.h"
#include "platform/signal_notifier_chooser.h"
#include "platform/signal_notifier_tray.h"
#include "tests/support/main_window_fakes.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// A desktop whose tray comes up when the test says so.
struct Desktop {
    // The trayAvailable callback reads trayUp each time the chooser asks, so setting it simulates
    // the panel coming up.
    bool trayUp = false;
    int checks = 0;
    // A QPointer clears itself when the chooser destroys the notifier; that is how the tests see
    // that the fallback was released.
    QPointer<FakeNotifier> tray;
    QPointer<FakeNotifier> fallback;

    ChoosingSignalNotifier::Options options() {
        ChoosingSignalNotifier::Options result;
        // The lambdas capture this, so the Desktop must outlive the notifier built from these
        // options, as it does by being declared first.
        result.trayAvailable = [this] {
            ++checks;
            return trayUp;
        };
        result.makeTray = [this] {
            auto made = std::make_unique<FakeNotifier>(true);
            tray = made.get();
            return made;
        };
        result.makeFallback = [this] {
            auto made = std::make_unique<FakeNotifier>(false);
            fallback = made.get();
            return made;
        };
        return result;
    }
};

QIcon redIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

class TestSignalNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void balloonText_data();
    void balloonText();
    void trayFromTheStart();
    void trayComingUpLater();
    void trayIconClick_data();
    void trayIconClick();
    void noTrayOnThisDesktop();
};

void TestSignalNotifier::balloonText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString signal255 = QString(255, QLatin1Char('x'));
    QTest::newRow("short") << "Покупка EURUSD"
                           << "Покупка EURUSD";
    QTest::newRow("255 characters") << signal255 << signal255;
    // Text over 255 characters is cut to its first 255.
    QTest::newRow("300 characters") << signal255 + QString(45, QLatin1Char('y')) << signal255;
    // The emoji takes the two UTF-16 units at positions 255 and 256, so keeping 255 units would
    // split it; the cut drops it whole and leaves 254 characters.
    QTest::newRow("not half a character")
        << QString(254, QLatin1Char('x')) + QString::fromUtf8("\U0001F600") + "z"
        << QString(254, QLatin1Char('x'));
}

void TestSignalNotifier::balloonText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::balloonText(text), shown);
}

void TestSignalNotifier::trayFromTheStart() {
    Desktop desktop;
    desktop.trayUp = true;
    ChoosingSignalNotifier notifier(desktop.options());
    QVERIFY(desktop.tray);
    QVERIFY(!desktop.fallback);
    QVERIFY(notifier.hasTray());

    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("signal"));
    // The fake records each balloon as title and text joined by |.
    QCOMPARE(desktop.tray->balloonTexts(), QStringList(QStringLiteral("Halvecor|signal")));
    desktop.tray->click();
    // A click on the tray notifier comes out as the chooser's own activated signal.
    QCOMPARE(activated.size(), 1);
}

// Autostarted at logon before the panel: notifications until the tray is up,
// then the icon moves there with its tooltip, picture and visibility.
void TestSignalNotifier::trayComingUpLater() {
    Desktop desktop;
    ChoosingSignalNotifier notifier(desktop.options());
    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    QVERIFY(desktop.fallback);
    QVERIFY(!notifier.hasTray());

    notifier.setToolTip(QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    notifier.setIcon(redIcon());
    notifier.setVisible(true);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("first"));
    QCOMPARE(desktop.fallback->balloonTexts(), QStringList(QStringLiteral("Halvecor|first")));
    desktop.fallback->click();
    QCOMPARE(activated.size(), 1);

    // Word of something that is not a tray yet (a watcher without its host).
    notifier.trayMayHaveAppeared();
    // While trayAvailable still says no, the fallback stays and no tray is made.
    QVERIFY(!desktop.tray);
    QVERIFY(desktop.fallback);

    desktop.trayUp = true;
    notifier.trayMayHaveAppeared();
    // The tray is taken out of the QPointer once, and the failure check stops the test before a
    // null tray could be used.
    FakeNotifier* const made = desktop.tray.data();
    if (!made)
        QFAIL("the icon did not move to the tray");
    FakeNotifier& tray = *made;
    QVERIFY(!desktop.fallback); // released
    QVERIFY(notifier.hasTray());
    // Tooltip, icon and visibility set while on the fallback must be carried over to the new tray
    // notifier.
    QCOMPARE(tray.toolTip(), QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    QVERIFY(tray.hasIcon());
    QVERIFY(tray.isVisible());
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("second"));
    QCOMPARE(tray.balloonTexts(), QStringList(QStringLiteral("Halvecor|second")));
    tray.click();
    QCOMPARE(activated.size(), 2);

    // A second tray coming up (the panel's other half) leaves the icon where it is.
    const int checks = desktop.checks;
    // Once on the tray, the chooser must not even ask again: the check count stays the same and
    // the same tray remains.
    notifier.trayMayHaveAppeared();
    QCOMPARE(desktop.checks, checks);
    QCOMPARE(desktop.tray.data(), &tray);
}

void TestSignalNotifier::trayIconClick_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("activations");
    // Only Trigger, a single click, counts as activation; double, context and middle clicks do
    // not.
    QTest::newRow("click") << QSystemTrayIcon::Trigger << 1;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << 0;
    QTest::newRow("context menu") << QSystemTrayIcon::Context << 0;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << 0;
}

// The tray host is outside the program: the icon's own signal stands in for it.
void TestSignalNotifier::trayIconClick() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, activations);

    TraySignalNotifier notifier;
    // The icon is found by its object name, so TraySignalNotifier must keep naming it TrayIcon1.
    auto* icon = notifier.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
    QVERIFY(icon);
    notifier.setToolTip(QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    notifier.setIcon(redIcon());
    QCOMPARE(icon->toolTip(), QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    QVERIFY(!icon->icon().isNull());

    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    Q_EMIT icon->activated(reason);
    QCOMPARE(activated.size(), activations);
}

// Without a tray (as on the offscreen platform) the main window must not
// hide itself on minimise: it could not be brought back.
void TestSignalNotifier::noTrayOnThisDesktop() {
    // The test expects a platform without a tray, such as offscreen; on a desktop that has one,
    // this check fails.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    const std::unique_ptr<SignalNotifier> notifier = createSignalNotifier();
    QVERIFY(!notifier->hasTray());
}

QTEST_MAIN(TestSignalNotifier)
#include "test_signal_notifier.moc"
