// What the reference signal service guards: its files, its log, its memory
// under password guessing, and the pace of guessing itself.

#include "tests/service/raw_http.h"
#include "tests/service/scoped_environment.h"
#include "tests/support/signal_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Generous: a password hash on a loaded machine can take seconds, and the
// guessing test queues a dozen of them.
constexpr int kAnswerMs = 120'000;

QString serviceProgram() {
    return QDir(qEnvironmentVariable("HALVECOR_BIN_DIR"))
        .filePath(QStringLiteral("halvecor-signal-service"));
}

// Returns the permission bits of a path, including the setuid, setgid and sticky bits kept by the
// 07777 mask, so a private file reads as 0600. It returns -1 when stat fails, for example when the
// file does not exist.
int modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The login answer's value, or -1 without one.
int login(quint16 port, const char* source, const QString& name, const QString& password) {
    // The connection goes out from the given source address, so the service sees each caller as
    // its own peer. A failed send, no answer within kAnswerMs or a status other than 200 all give
    // -1, which the service's own answers 0 and 1 can never be mistaken for.
    RawConnection client(port, source);
    if (!client.send(soapPost(loginCall(name, password))))
        return -1;
    const auto answer = client.receive(kAnswerMs);
    if (!answer || answer->status != 200)
        return -1;
    // Only a single digit directly before "</return>" counts. A body holding "<return>1</return>"
    // gives 1, while an empty or multi-digit value gives -1.
    const auto match = QRegularExpression(QStringLiteral(">(\\d)</return>"))
                           .match(QString::fromUtf8(answer->body));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Peak resident memory of a process in KiB, from /proc.
qint64 peakResidentKiB(qint64 pid) {
    // This reads Linux's /proc, so it returns -1 once the process has gone.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmHWM:   123456 kB". Dropping the six-character label and trimming
    // leaves "123456 kB", whose first space-separated field is 123456. VmHWM is a high-water mark,
    // so the value never falls between calls.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// init gives each test a fresh service and cleanup destroys it, so users, failure counters and log
// lines never carry over from one test to the next. filesArePrivate runs the binary itself
// instead, to control the umask and the paths.
class TestServiceGuarding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void filesArePrivate();
    void existingDatabaseIsMadePrivate();
    void logLineTracesEachRequest();
    void passwordHashingMemoryIsBounded();
    void repeatedFailuresAreAnsweredLater_data();
    void repeatedFailuresAreAnsweredLater();

private:
    ScopedEnvironment m_environment;
    std::unique_ptr<SignalService> m_service;
};

void TestServiceGuarding::init() {
    // Proxies are cleared first so that loopback requests reach the service directly. The service
    // object is only created here; each test starts it itself.
    m_environment.withoutProxies();
    m_service = std::make_unique<SignalService>();
}

void TestServiceGuarding::cleanup() {
    m_service.reset();
}

// The database and log paths sit in directories that do not exist yet, so the service must create
// state/new and logs itself. Under umask 022 those would default to 0755 and their files to 0644,
// which makes any missing tightening show.
void TestServiceGuarding::filesArePrivate() {
    // The usual umask would leave everything readable by all.
    const mode_t previous = ::umask(022);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("state/new/signals.sqlite"));
    const QString log = dir.filePath(QStringLiteral("logs/requests.log"));
    QProcess init;
    init.start(serviceProgram(), {"admin", "--db", db, "init"});
    QVERIFY(init.waitForFinished(60'000));
    QCOMPARE(init.exitCode(), 0);
    QProcess add;
    add.start(serviceProgram(), {"admin", "--db", db, "add-user", "demo", "secret"});
    QVERIFY(add.waitForFinished(60'000));
    QCOMPARE(add.exitCode(), 0);

    QProcess serve;
    serve.start(serviceProgram(), {"serve", "--db", db, "--port", "0", "--request-log", log});
    ::umask(previous);
    QVERIFY(serve.waitForReadyRead(30'000));
    const QByteArray line = serve.readLine().trimmed();
    // With --port 0 the system picks the port, and the number after the last colon of the first
    // printed line is read. A line ending in ":41234" gives 41234; a line without a number gives
    // 0, which fails the check below.
    const quint16 port = quint16(line.mid(line.lastIndexOf(':') + 1).toUInt());
    QVERIFY2(port > 0, line.constData());
    // A successful login makes the service use both the database and the request log before their
    // modes are checked.
    QCOMPARE(login(port, "127.0.0.1", "demo", "secret"), 1);

    QCOMPARE(modeOf(dir.filePath(QStringLiteral("state/new"))), 0700);
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("logs"))), 0700);
    // Besides the database, SQLite's -wal and -shm side files and the log must each be 0600. A
    // file that was never created reads as -1 and fails here, with its mode shown in octal.
    for (const QString& file : QStringList{db, db + "-wal", db + "-shm", log})
        QVERIFY2(modeOf(file) == 0600, qPrintable(file + " " + QString::number(modeOf(file), 8)));
    // terminate sends SIGTERM on Unix, and the service must exit with code 0 after it.
    serve.terminate();
    QVERIFY(serve.waitForFinished(30'000));
    QCOMPARE(serve.exitCode(), 0);
}

// A first start creates the database. It is then loosened to 0644 while the service is stopped,
// and the second start must tighten it back to 0600.
void TestServiceGuarding::existingDatabaseIsMadePrivate() {
    QVERIFY(m_service->start());
    m_service->stop();
    const QString db = m_service->databaseLocation();
    QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(modeOf(db), 0644);
    QVERIFY(m_service->start());
    QCOMPARE(modeOf(db), 0600);
}

// Three requests come from two peers: a successful Login, a GET for a path with an escaped space,
// and a SOAP post whose body is not XML. Each must leave exactly one line, in request order.
void TestServiceGuarding::logLineTracesEachRequest() {
    QVERIFY(m_service->start());
    m_service->admin({"add-user", "demo", "Unmistakable-4711"});
    QCOMPARE(login(m_service->port(), "127.0.0.3", "demo", "Unmistakable-4711"), 1);
    RawConnection page(m_service->port(), "127.0.0.4");
    QVERIFY(page.send("GET /missing%20page HTTP/1.1\r\nHost: x\r\n\r\n"));
    QVERIFY(page.receive(kAnswerMs));
    RawConnection broken(m_service->port(), "127.0.0.4");
    QVERIFY(broken.send(soapPost("not xml")));
    QVERIFY(broken.receive(kAnswerMs));

    const QStringList lines = m_service->fullRequestLog();
    QCOMPARE(lines.size(), 3);
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z");
    // Each line holds a UTC timestamp with milliseconds, the peer address and port, the method and
    // path, the operation or "-", the status and the duration. The request's "%20" appears as "_",
    // and an unparseable body logs "-" with status 500.
    const QStringList expected = {
        time + " 127\\.0\\.0\\.3:\\d+ POST /soap/halvecor\\.php Login 200 \\d+ms",
        time + " 127\\.0\\.0\\.4:\\d+ GET /missing_page - 404 \\d+ms",
        time + " 127\\.0\\.0\\.4:\\d+ POST /soap/halvecor\\.php - 500 \\d+ms"};
    for (int i = 0; i < 3; ++i) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected[i]));
        QVERIFY2(pattern.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    }
    QFile file(m_service->requestLogPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The password was chosen to be unmistakable, so any trace of it anywhere in the file fails
    // the test.
    QVERIFY(!file.readAll().contains("Unmistakable"));
}

void TestServiceGuarding::passwordHashingMemoryIsBounded() {
    QVERIFY(m_service->start());
    m_service->admin({"add-user", "demo", "secret"});
    // Four real users, user0 to user3, let some guesses go to existing accounts while the rest go
    // to logins that do not exist.
    for (int i = 0; i < 4; ++i)
        m_service->admin({"add-user", QStringLiteral("user%1").arg(i), "secret"});
    const qint64 pid = m_service->process().processId();
    QCOMPARE(login(m_service->port(), "127.0.0.1", "demo", "secret"), 1); // one hash: the baseline
    const qint64 before = peakResidentKiB(pid);
    QVERIFY(before > 0);

    // More guesses at once than the service has workers, each from its own
    // peer and for its own login (so none is slowed down), most of them for
    // logins nobody has.
    constexpr int kGuesses = 12;
    std::vector<std::thread> guessers;
    // The answers vector is sized up front, so each thread writes only its own slot. Every slot is
    // read only after all threads have been joined.
    std::vector<int> answers(kGuesses, -1);
    for (int i = 0; i < kGuesses; ++i) {
        guessers.emplace_back([&, i] {
            const QByteArray source = "127.0.1." + QByteArray::number(i + 1);
            // Guesses 0 to 3 try user0 to user3 with a wrong password, and guesses 4 to 11 try
            // ghost4 to ghost11, which do not exist.
            const QString name =
                i < 4 ? QStringLiteral("user%1").arg(i) : QStringLiteral("ghost%1").arg(i);
            answers[size_t(i)] = login(m_service->port(), source.constData(), name, "guess");
        });
    }
    for (std::thread& guesser : guessers)
        guesser.join();
    // Every guess must come back as a plain 0. A -1 would mean a guess went unanswered within
    // kAnswerMs or failed outright.
    for (int answer : answers)
        QCOMPARE(answer, 0);

    // Each hash takes 64 MiB and the baseline held one: two at once add one
    // more, three would add two.
    const qint64 grown = peakResidentKiB(pid) - before;
    // The limit is 131072 KiB of growth above the baseline's peak.
    QVERIFY2(grown < 2 * 64 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
}

void TestServiceGuarding::repeatedFailuresAreAnsweredLater_data() {
    // A non-empty target is one login tried from a new peer on each attempt. An empty target is
    // one peer trying a new login on each attempt. freeFailures counts the wrong passwords
    // answered without delay.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("freeFailures");
    QTest::addColumn<int>("slowed"); // attempts beyond the free ones
    // Up to 4 s: more than a password hash takes, so hashing alone cannot pass for the delay.
    QTest::newRow("one known login, from many peers") << "demo" << 3 << 5;
    // Five slowed attempts wait 250, 500, 1000, 2000 and 4000 ms; three wait 250, 500 and 1000 ms.
    QTest::newRow("one unknown login, from many peers") << "ghost" << 3 << 3;
    QTest::newRow("many logins, from one peer") << "" << 6 << 3;
}

void TestServiceGuarding::repeatedFailuresAreAnsweredLater() {
    QFETCH(QString, target);
    QFETCH(int, freeFailures);
    QFETCH(int, slowed);
    QVERIFY(m_service->start());
    m_service->admin({"add-user", "demo", "secret"});
    m_service->admin({"add-user", "other", "secret"});

    // Beyond the free failures the answer waits 250 ms, then twice as long each time.
    int expectedMs = 0;
    for (int attempt = 1; attempt <= freeFailures + slowed; ++attempt) {
        const QByteArray source =
            target.isEmpty() ? QByteArray("127.0.2.1") : "127.0.3." + QByteArray::number(attempt);
        const QString name = target.isEmpty() ? QStringLiteral("user%1").arg(attempt) : target;
        QElapsedTimer answered;
        answered.start();
        QCOMPARE(login(m_service->port(), source.constData(), name, QStringLiteral("wrong")), 0);
        if (attempt > freeFailures) {
            // With three free failures, attempt 4 must take at least 250 ms and attempt 5 at least
            // 500 ms. The 20 ms allowance absorbs timer granularity.
            expectedMs = expectedMs ? expectedMs * 2 : 250;
            QVERIFY2(answered.elapsed() >= expectedMs - 20,
                     qPrintable(QStringLiteral("attempt %1 answered after %2 ms")
                                    .arg(attempt)
                                    .arg(answered.elapsed())));
        }
    }
    // Someone else, elsewhere, is not slowed down; the right password still works.
    QCOMPARE(login(m_service->port(), "127.0.4.1", "other", "secret"), 1);
    // The right password gives 1 for demo and 0 for ghost, which was never added. The many-logins
    // row has no single login to try.
    if (!target.isEmpty())
        QCOMPARE(login(m_service->port(), "127.0.4.2", target, "secret"),
                 target == u"demo" ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestServiceGuarding)
#include "test_service_guarding.moc"
