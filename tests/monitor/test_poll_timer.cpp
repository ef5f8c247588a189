/*
 * Checks PollTimer. It starts at 30000 ms and disabled, and it emits timeout only while enabled
 * with a positive interval. It keeps its running count when given the interval it already has. It
 * also keeps ticking while a slot for an earlier tick waits in a nested event loop.
 */
#include "windows/poll_timer.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestPollTimer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ticksOnlyWhenEnabledWithAPositiveInterval_data();
    void ticksOnlyWhenEnabledWithAPositiveInterval();
    void sameIntervalLeavesTheCountAlone();
    void ticksGoOnWhileAnEarlierTickWaits();
};

void TestPollTimer::ticksOnlyWhenEnabledWithAPositiveInterval_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("ticks");
    QTest::newRow("enabled, 20 ms") << true << 20 << true;
    QTest::newRow("enabled, 0 ms") << true << 0 << false;
    QTest::newRow("enabled, negative") << true << -1000 << false;
    QTest::newRow("disabled, 20 ms") << false << 20 << false;
}

void TestPollTimer::ticksOnlyWhenEnabledWithAPositiveInterval() {
    QFETCH(bool, enabled);
    QFETCH(int, interval);
    QFETCH(bool, ticks);
    PollTimer timer;
    QCOMPARE(timer.interval(), 30000);
    QVERIFY(!timer.enabled());
    QSignalSpy spy(&timer, &PollTimer::timeout);
    timer.setInterval(interval);
    timer.setEnabled(enabled);
    // isTicking reports at once whether ticks will come, before any tick arrives.
    QCOMPARE(timer.isTicking(), ticks);
    if (ticks) {
        QVERIFY(spy.wait(30000));
        return;
    }
    // No tick while a 20 ms reference timer ticks three times: long enough
    // for a 0 ms timer to spin, however slowly the machine runs.
    QTimer reference;
    QSignalSpy referenceTicks(&reference, &QTimer::timeout);
    reference.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(referenceTicks.count() >= 3, 30000);
    QCOMPARE(spy.count(), 0);
}

void TestPollTimer::sameIntervalLeavesTheCountAlone() {
    PollTimer timer;
    timer.setInterval(600);
    timer.setEnabled(true);
    QSignalSpy spy(&timer, &PollTimer::timeout);
    // Re-applying the same interval every 100 ms would starve a timer that
    // restarted its count each time.
    QTimer reapply;
    int reapplied = 0;
    connect(&reapply, &QTimer::timeout, this, [&] {
        timer.setInterval(600);
        ++reapplied;
    });
    reapply.start(100);
    // Re-applies come every 100 ms, so the 600 ms tick can only arrive if setting the same
    // interval keeps the count running.
    QVERIFY(spy.wait(30000));
    // Guards against a pass where the tick came before any re-apply and so proved nothing.
    QVERIFY2(reapplied > 0, "the interval was never re-applied before the tick");
}

void TestPollTimer::ticksGoOnWhileAnEarlierTickWaits() {
    PollTimer timer;
    timer.setInterval(20);
    int depth = 0;
    int deepest = 0;
    QEventLoop box; // stands for a message box opened by the first tick
    connect(&timer, &PollTimer::timeout, this, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        // The first tick blocks in the nested loop; the next tick, delivered from inside that
        // loop, reaches depth 2 and quits it.
        if (depth == 1)
            box.exec();
        else
            box.quit();
        --depth;
    });
    timer.setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(deepest >= 2, 5000);
    // Disabled before the locals the slot captures go out of scope.
    timer.setEnabled(false);
}

QTEST_GUILESS_MAIN(TestPollTimer)
#include "test_poll_timer.moc"
