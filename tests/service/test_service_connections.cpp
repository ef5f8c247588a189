// The reference signal service under many, idle, slow and ending connections:
// none of them may keep another client from its answer.

#include "tests/service/raw_http.h"
#include "tests/service/scoped_environment.h"
#include "tests/support/signal_service.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <vector>

#include <signal.h>

namespace {

// Generous: an answer that comes at all comes in milliseconds.
constexpr int kAnswerMs = 10'000;

const QByteArray kPageRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

bool loginAnswers(quint16 port, const char* source, const QByteArray& expected) {
    RawConnection client(port, source);
    if (!client.send(soapPost(loginCall(QStringLiteral("demo"), QStringLiteral("secret")))))
        return false;
    const auto answer = client.receive(kAnswerMs);
    return answer && answer->status == 200 && answer->body.contains(expected);
}

} // namespace

class TestServiceConnections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void idleConnectionsDoNotBlockOthers();
    void slowSendersDoNotBlockOthers();
    void slowBodyIsCutOff();
    void perPeerCapRefusesTheExcess();
    void sigtermAnswersTheRequestInFlight();
    void slowDatabaseStallsNoEventThread();
    void burstsOfReadyConnectionsAreAnswered();

private:
    bool start(const QStringList& arguments = {});

    ScopedEnvironment m_environment;
    std::unique_ptr<SignalService> m_service;
};

void TestServiceConnections::init() {
    m_environment.withoutProxies();
    m_service = std::make_unique<SignalService>();
}

void TestServiceConnections::cleanup() {
    m_service.reset();
}

bool TestServiceConnections::start(const QStringList& arguments) {
    if (!m_service->start(arguments))
        return false;
    m_service->admin({"add-user", "demo", "secret", "--balance", "1", "--account", "42"});
    return true;
}

void TestServiceConnections::idleConnectionsDoNotBlockOthers() {
    QVERIFY(start());
    // Subscribers between two polls: connected, saying nothing.
    std::vector<RawConnection> idle;
    for (int i = 0; i < 100; ++i) {
        idle.emplace_back(m_service->port());
        QVERIFY(idle.back().isOpen());
    }
    QVERIFY(loginAnswers(m_service->port(), "127.0.0.1", ">1</return>"));
    // And every idle one is still served when it speaks.
    for (RawConnection& connection : idle)
        QVERIFY(connection.send(kPageRequest));
    for (RawConnection& connection : idle) {
        const auto answer = connection.receive(kAnswerMs);
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
}

void TestServiceConnections::slowSendersDoNotBlockOthers() {
    QVERIFY(start());
    const QByteArray request =
        soapPost(loginCall(QStringLiteral("demo"), QStringLiteral("secret")));
    const qsizetype head = request.indexOf("\r\n\r\n") + 4;
    std::vector<RawConnection> slow;
    for (int i = 0; i < 40; ++i) {
        slow.emplace_back(m_service->port());
        QVERIFY(slow.back().send(request.left(head + 1)));
    }
    // A byte a second from each; others are answered meanwhile.
    for (int second = 0; second < 3; ++second) {
        QElapsedTimer tick;
        tick.start();
        QVERIFY(loginAnswers(m_service->port(), "127.0.0.1", ">1</return>"));
        for (RawConnection& connection : slow)
            QVERIFY(connection.send(request.mid(head + 1 + second, 1)));
        QTest::qWait(int(std::max<qint64>(0, 1000 - tick.elapsed())));
    }
    // The slow ones lose nothing: finished, each gets its answer.
    for (RawConnection& connection : slow)
        QVERIFY(connection.send(request.mid(head + 4)));
    for (RawConnection& connection : slow) {
        const auto answer = connection.receive(kAnswerMs);
        QVERIFY(answer);
        QVERIFY(answer->body.contains(">1</return>"));
    }
}

void TestServiceConnections::slowBodyIsCutOff() {
    QVERIFY(start());
    const QByteArray request =
        soapPost(loginCall(QStringLiteral("demo"), QStringLiteral("secret")));
    const qsizetype head = request.indexOf("\r\n\r\n") + 4;
    RawConnection slow(m_service->port());
    QVERIFY(slow.send(request.left(head)));
    // A byte every half second would take minutes; the service stops
    // waiting after its body deadline (10 s) and hangs up.
    QElapsedTimer sending;
    sending.start();
    bool closed = false;
    for (qsizetype i = head; i < request.size() && !closed && sending.elapsed() < 60'000; ++i)
        closed = !slow.send(request.mid(i, 1)) || slow.closedByPeer(500);
    QVERIFY(closed);
    QVERIFY(m_service->fullRequestLog().last().contains(" POST /soap/halvecor.php - 408 "));
    // Meanwhile and after, others are served.
    QVERIFY(loginAnswers(m_service->port(), "127.0.0.1", ">1</return>"));
}

void TestServiceConnections::perPeerCapRefusesTheExcess() {
    QVERIFY(start({"--max-connections-per-peer", "4"}));
    std::vector<RawConnection> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(m_service->port(), "127.0.0.9");
        QVERIFY(held.back().send(kPageRequest));
        const auto answer = held.back().receive(kAnswerMs);
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
    RawConnection excess(m_service->port(), "127.0.0.9");
    excess.send(kPageRequest);
    QVERIFY(excess.closedByPeer(kAnswerMs));
    // Another peer is not affected, nor are the held connections.
    QVERIFY(loginAnswers(m_service->port(), "127.0.0.10", ">1</return>"));
    QVERIFY(held.front().send(kPageRequest));
    QVERIFY(held.front().receive(kAnswerMs));
}

void TestServiceConnections::sigtermAnswersTheRequestInFlight() {
    QVERIFY(start());
    const QByteArray request =
        soapPost(loginCall(QStringLiteral("demo"), QStringLiteral("secret")));
    const qsizetype head = request.indexOf("\r\n\r\n");
    // "Expect: 100-continue": the interim answer proves the service has the
    // request's head before SIGTERM goes out.
    RawConnection inFlight(m_service->port());
    QVERIFY(inFlight.send(request.left(head) + "\r\nExpect: 100-continue\r\n\r\n"));
    QVERIFY(inFlight.receiveHead(kAnswerMs).startsWith("HTTP/1.1 100"));

    QCOMPARE(::kill(pid_t(m_service->process().processId()), SIGTERM), 0);
    QVERIFY(inFlight.send(request.mid(head + 4)));
    const auto answer = inFlight.receive(kAnswerMs);
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
    QVERIFY(answer->body.contains(">1</return>"));

    QProcess& process = m_service->process();
    QVERIFY(process.waitForFinished(30'000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Stopped accepting: nobody new gets in.
    RawConnection late(m_service->port());
    QVERIFY(!late.isOpen() || !late.send(kPageRequest) || !late.receive(2'000));
}

// A read that waits on the database waits on a worker: another session
// holds the users table locked, and the service's event threads go on.
void TestServiceConnections::slowDatabaseStallsNoEventThread() {
    m_service = std::make_unique<SignalService>(SignalService::Store::Postgresql);
    QVERIFY(start());
    // Passed once, the password is remembered: its polls need no hash.
    QVERIFY(loginAnswers(m_service->port(), "127.0.0.1", ">1</return>"));

    QProcess locker;
    locker.start(QStringLiteral("psql"),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                  QStringLiteral("ON_ERROR_STOP=1"), m_service->databaseLocation()});
    QVERIFY(locker.waitForStarted(kAnswerMs));
    locker.setReadChannel(QProcess::StandardError);
    locker.write("BEGIN;\nLOCK TABLE users IN ACCESS EXCLUSIVE MODE;\n\\warn locked\n");
    QByteArray said;
    while (!said.contains("locked") && locker.waitForReadyRead(kAnswerMs))
        said += locker.readAllStandardError();
    QVERIFY2(said.contains("locked"), said.constData());

    // More polls than the event threads: had one of them waited for the
    // lock, the page behind the polls would wait as long as the lock holds.
    std::vector<RawConnection> polls;
    for (int i = 0; i < 8; ++i) {
        polls.emplace_back(m_service->port(), "127.0.0.2");
        QVERIFY(polls.back().send(
            soapPost(loginCall(QStringLiteral("demo"), QStringLiteral("secret")))));
    }
    RawConnection page(m_service->port(), "127.0.0.3");
    QVERIFY(page.send(kPageRequest));
    const auto pageAnswer = page.receive(kAnswerMs);
    QVERIFY(pageAnswer);
    QCOMPARE(pageAnswer->status, 200);

    // The lock goes; every poll waited for it on a worker and is answered.
    locker.write("COMMIT;\n");
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(kAnswerMs));
    QCOMPARE(locker.exitCode(), 0);
    for (RawConnection& poll : polls) {
        const auto answer = poll.receive(kAnswerMs);
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QVERIFY(answer->body.contains(">1</return>"));
    }
}

// Kept-alive clients asking while the service is held, so that every request
// is ready at once when it goes on: an event loop that takes a full batch of
// ready connections (128) must answer them before it sleeps again. Bursts of
// 128 to 256 clients give one of the two event loops exactly a full batch at
// some point, whichever way the connections are shared between them.
void TestServiceConnections::burstsOfReadyConnectionsAreAnswered() {
    QVERIFY(start());
    constexpr int kConnections = 256;
    std::vector<RawConnection> clients;
    for (int i = 0; i < kConnections; ++i) {
        // 100 a peer, within the per-peer cap.
        const QByteArray source = "127.0.1." + QByteArray::number(1 + i / 100);
        clients.emplace_back(m_service->port(), source.constData());
        QVERIFY(clients.back().isOpen());
    }
    const auto pid = pid_t(m_service->process().processId());
    // Three sweeps over the sizes: which loop takes a request is left to timing.
    constexpr int kSizes = kConnections - 127; // 128 to 256 clients
    for (int step = 0; step < 3 * kSizes; ++step) {
        const int burst = 128 + step % kSizes;
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        for (int i = 0; i < burst; ++i)
            QVERIFY(clients[std::size_t(i)].send(kPageRequest));
        QCOMPARE(::kill(pid, SIGCONT), 0);
        int answered = 0;
        const QDeadlineTimer deadline(5'000);
        for (int i = 0; i < burst; ++i) {
            const auto answer =
                clients[std::size_t(i)].receive(int(std::max<qint64>(0, deadline.remainingTime())));
            if (answer && answer->status == 200)
                ++answered;
        }
        QVERIFY2(answered == burst,
                 qPrintable(QStringLiteral("%1 of %2 answered").arg(answered).arg(burst)));
    }
}

QTEST_GUILESS_MAIN(TestServiceConnections)
#include "test_service_connections.moc"
