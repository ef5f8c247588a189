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
    bool trayUp = false;
    int checks = 0;
    QPointer<FakeNotifier> tray;
    QPointer<FakeNotifier> fallback;

    ChoosingSignalNotifier::Options options(int rechecks = 15) {
        ChoosingSignalNotifier::Options result;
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
        result.recheckIntervalMs = 5;
        result.rechecks = rechecks;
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
    void trayNeverComingUp();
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
    QTest::newRow("300 characters") << signal255 + QString(45, QLatin1Char('y')) << signal255;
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
    QVERIFY(!notifier.isWatchingForTray());

    QSignalSpy activated(&notifier, &SignalNotifier::activated);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("signal"));
    QCOMPARE(desktop.tray->balloonTexts(), QStringList(QStringLiteral("Halvecor|signal")));
    desktop.tray->click();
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
    QVERIFY(notifier.isWatchingForTray());

    notifier.setToolTip(QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    notifier.setIcon(redIcon());
    notifier.setVisible(true);
    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("first"));
    QCOMPARE(desktop.fallback->balloonTexts(), QStringList(QStringLiteral("Halvecor|first")));
    desktop.fallback->click();
    QCOMPARE(activated.size(), 1);

    QTRY_VERIFY(desktop.checks >= 3);
    desktop.trayUp = true;
    QTRY_VERIFY(desktop.tray);
    QVERIFY(!desktop.fallback); // released
    QVERIFY(notifier.hasTray());
    QVERIFY(!notifier.isWatchingForTray());
    QCOMPARE(desktop.tray->toolTip(), QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    QVERIFY(desktop.tray->hasIcon());
    QVERIFY(desktop.tray->isVisible());

    notifier.showBalloon(QStringLiteral("Halvecor"), QStringLiteral("second"));
    QCOMPARE(desktop.tray->balloonTexts(), QStringList(QStringLiteral("Halvecor|second")));
    desktop.tray->click();
    QCOMPARE(activated.size(), 2);
}

void TestSignalNotifier::trayNeverComingUp() {
    Desktop desktop;
    ChoosingSignalNotifier notifier(desktop.options(4));
    QTRY_VERIFY(!notifier.isWatchingForTray());
    QCOMPARE(desktop.checks, 1 + 4);
    QVERIFY(desktop.fallback);
    QVERIFY(!desktop.tray);
    QVERIFY(!notifier.hasTray());
}

void TestSignalNotifier::trayIconClick_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("activations");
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
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    const std::unique_ptr<SignalNotifier> notifier = createSignalNotifier();
    QVERIFY(!notifier->hasTray());
}

QTEST_MAIN(TestSignalNotifier)
#include "test_signal_notifier.moc"
