// The client against the reference signal service started as a real process
// on a fresh database, and against a local responder where the service cannot
// show a transport fault.

#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "service/soap_errors.h"
#include "tests/service/http_responder.h"
#include "tests/service/scoped_environment.h"
#include "tests/support/signal_service.h"
#include "tests/support/transport_failure.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using NS_halvecor_soap::GetHalvecorPortType;
using NS_halvecor_soap::WarmUpEndpoint;

namespace {

// The password holds the XML specials '<' and '&' and Cyrillic letters, so it only matches if the
// client escapes and encodes it exactly. Its upper-cased form serves as a wrong password.
const QString kPassword = QStringLiteral("s3cret<&Пароль");

// A minimal SOAP envelope whose return value is 1. A local responder serving it makes a Login call
// return 1.
const QByteArray kAnswer =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
    "<ns1:Response xmlns:ns1=\"urn:x\"><return>1</return></ns1:Response>"
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// A loopback port nobody listens on, for as long as this object lives: the
// port stays bound without listening, so connections to it are refused and
// no other process can take it in the meantime.
class ClosedPort {
public:
    // Binding to port 0 on loopback lets the system choose a free port, which getsockname reads
    // back. Without listen(), connections to it are refused. If socket, bind or getsockname fails,
    // the port stays 0, which callers check.
    ClosedPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    // Copying is disabled so the socket is closed exactly once.
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace

// initTestCase starts one service for the whole class, and every test shares its database. The
// registration and publish results therefore depend on the order in which the tests run. Tests
// aimed at a local responder or a closed port point the client elsewhere with their own
// ScopedEnvironment and THTTPRIO.
class TestServiceIntegration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void login_data();
    void login();
    void checkSignal_data();
    void checkSignal();
    void balanceAndAccount();
    void adminChangesReachTheClient();
    void registration();
    void everyCallPostsToTheEndpoint();
    void connectionKeptAlive();
    void silentServiceTimesOut();
    void refusedConnection();
    void warmUpLoadsTheEndpoint();
    void warmUpReturnsAfterFailedLoad();
    void warmUpKeepsHandlingEvents();
    void noTimerTickDuringACall();
    void certificateErrorsAreNeverIgnored();

private:
    QString call(const QString& operation, const QString& login, const QString& pass,
                 qint32 lastid = 0);

    ScopedEnvironment m_environment;
    SignalService m_service;
    THTTPRIO HTTPRIO1;
    QString m_firstSignal;
    QString m_secondSignal;
};

void TestServiceIntegration::initTestCase() {
    m_environment.withoutProxies();
    // The stall time-out is unset so that calls to the service use the client's default, and only
    // tests that set it see a short one.
    m_environment.unset("HALVECOR_STALL_TIMEOUT_MS");
    m_environment.unset("HALVECOR_SERVICE_HOST"); // restored after start() has set it
    QVERIFY(m_service.start());

    // The four users cover each CheckSignal answer. trader has a balance and an account, broke has
    // a zero balance, nosub has a balance without an account, and changer has neither until
    // adminChangesReachTheClient sets them.
    m_service.admin(
        {"add-user", "trader", kPassword, "--balance", "12.50", "--account", "1234567"});
    m_service.admin({"add-user", "broke", "pw", "--balance", "0", "--account", "7654321"});
    m_service.admin({"add-user", "nosub", "pw", "--balance", "5"});
    m_service.admin({"add-user", "changer", "pw"});

    // publish prints the new signal's id. The expected CheckSignal answer is that id, CRLF, then
    // the text. The file's LF line ends come back as CRLF.
    m_firstSignal = m_service.admin({"publish", "EURUSD BUY 1.0850"}) + "\r\nEURUSD BUY 1.0850";
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("GBPUSD SELL\nTP 1.2500\n");
    file.close();
    m_secondSignal =
        m_service.admin({"publish", "--file", file.fileName()}) + "\r\nGBPUSD SELL\r\nTP 1.2500";
    // The ids must be 1 and 2, which holds only on a fresh database.
    QCOMPARE(m_firstSignal.left(1), QStringLiteral("1"));
    QCOMPARE(m_secondSignal.left(1), QStringLiteral("2"));
}

QString TestServiceIntegration::call(const QString& operation, const QString& login,
                                     const QString& pass, qint32 lastid) {
    // A port is built on HTTPRIO1 for every call. Any operation other than the three named ones
    // falls through to CheckAcc, and Login's integer is turned into text so every row compares
    // strings.
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    if (!port)
        return QStringLiteral("<no port>");
    if (operation == u"Login")
        return QString::number(port->Login(login, pass));
    if (operation == u"CheckSignal")
        return port->CheckSignal(login, pass, lastid);
    if (operation == u"CheckBalans")
        return port->CheckBalans(login, pass);
    return port->CheckAcc(login, pass);
}

void TestServiceIntegration::login_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<int>("expected");
    // The rows run in order, so the wrong-password row follows a successful login for the same
    // user.
    QTest::newRow("known user") << "trader" << kPassword << 1;
    // After a success the service remembers it; a wrong password must still fail.
    QTest::newRow("wrong password after a right one") << "trader"
                                                      << "s3cret" << 0;
    QTest::newRow("password differs in case") << "trader" << kPassword.toUpper() << 0;
    QTest::newRow("unknown user") << "nobody" << kPassword << 0;
    QTest::newRow("empty") << ""
                           << "" << 0;
}

void TestServiceIntegration::login() {
    QFETCH(QString, login);
    QFETCH(QString, pass);
    QFETCH(int, expected);
    QCOMPARE(call(QStringLiteral("Login"), login, pass), QString::number(expected));
}

void TestServiceIntegration::checkSignal_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<int>("lastid");
    QTest::addColumn<QString>("expected");
    // A lastid of 0 or below returns the first signal, 1 returns the second, and 2 returns "0"
    // because nothing newer exists. "-1" means a zero balance, "-2" means no subscription, and a
    // wrong password also gives "0".
    QTest::newRow("from the start") << "trader" << kPassword << 0 << m_firstSignal;
    QTest::newRow("negative id") << "trader" << kPassword << -5 << m_firstSignal;
    QTest::newRow("after the first, several lines") << "trader" << kPassword << 1 << m_secondSignal;
    QTest::newRow("nothing new") << "trader" << kPassword << 2 << "0";
    QTest::newRow("zero balance") << "broke"
                                  << "pw" << 0 << "-1";
    QTest::newRow("no subscription") << "nosub"
                                     << "pw" << 0 << "-2";
    QTest::newRow("wrong password") << "trader"
                                    << "pw" << 0 << "0";
}

void TestServiceIntegration::checkSignal() {
    QFETCH(QString, login);
    QFETCH(QString, pass);
    QFETCH(int, lastid);
    QFETCH(QString, expected);
    QCOMPARE(call(QStringLiteral("CheckSignal"), login, pass, lastid), expected);
}

void TestServiceIntegration::balanceAndAccount() {
    // A balance comes back with two decimals, as "12.50" and "0.00". A missing account and a wrong
    // password both give an empty string rather than an error.
    QCOMPARE(call(QStringLiteral("CheckBalans"), "trader", kPassword), QStringLiteral("12.50"));
    QCOMPARE(call(QStringLiteral("CheckAcc"), "trader", kPassword), QStringLiteral("1234567"));
    QCOMPARE(call(QStringLiteral("CheckBalans"), "broke", "pw"), QStringLiteral("0.00"));
    QCOMPARE(call(QStringLiteral("CheckAcc"), "nosub", "pw"), QString());
    QCOMPARE(call(QStringLiteral("CheckBalans"), "trader", "wrong"), QString());
    QCOMPARE(call(QStringLiteral("CheckAcc"), "trader", "wrong"), QString());
}

void TestServiceIntegration::adminChangesReachTheClient() {
    // changer starts at -1, with no balance. A balance of 3.5 turns this into -2, with no
    // subscription. Subscribing shows the account and delivers the first signal, and unsubscribing
    // returns to -2.
    QCOMPARE(call(QStringLiteral("CheckSignal"), "changer", "pw", 0), QStringLiteral("-1"));
    m_service.admin({"set-balance", "changer", "3.5"});
    QCOMPARE(call(QStringLiteral("CheckBalans"), "changer", "pw"), QStringLiteral("3.50"));
    QCOMPARE(call(QStringLiteral("CheckSignal"), "changer", "pw", 0), QStringLiteral("-2"));
    m_service.admin({"subscribe", "changer", "99887766"});
    QCOMPARE(call(QStringLiteral("CheckAcc"), "changer", "pw"), QStringLiteral("99887766"));
    QCOMPARE(call(QStringLiteral("CheckSignal"), "changer", "pw", 0), m_firstSignal);
    m_service.admin({"unsubscribe", "changer"});
    QCOMPARE(call(QStringLiteral("CheckSignal"), "changer", "pw", 0), QStringLiteral("-2"));
}

void TestServiceIntegration::registration() {
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    const QString login = QStringLiteral("новичок");
    const QString pass = QStringLiteral("пароль<&>\"'");
    // Registration returns 1 for a new login and 2 for a login that is taken. It returns 0 when
    // the login or password is empty. The new user has no balance, so CheckSignal gives -1.
    QCOMPARE(port->Registration(login, pass, "Иван Петров", "ivan@example.org", "", "", ""), 1);
    QCOMPARE(port->Registration(login, "other", "", "", "", "", ""), 2);
    QCOMPARE(port->Registration("", "x", "", "", "", "", ""), 0);
    QCOMPARE(port->Registration("someone", "", "", "", "", "", ""), 0);
    // The password arrived unchanged: it signs in.
    QCOMPARE(port->Login(login, pass), 1);
    QCOMPARE(port->Login(login, "other"), 0);
    QCOMPARE(port->CheckSignal(login, pass, 0), QStringLiteral("-1"));
}

void TestServiceIntegration::everyCallPostsToTheEndpoint() {
    // Only log lines after the current size are compared. Any extra request, such as fetching the
    // service description, would add a line and break the comparison.
    const qsizetype before = m_service.requestLog().size();
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    port->Login(QStringLiteral("trader"), kPassword);
    port->CheckSignal(QStringLiteral("trader"), kPassword, 0);
    port->Registration(QStringLiteral("poster"), QStringLiteral("pw"), "", "", "", "", "");
    port->CheckBalans(QStringLiteral("trader"), kPassword);
    port->CheckAcc(QStringLiteral("trader"), kPassword);
    // One POST to the endpoint per call, nothing else (no description fetched).
    QCOMPARE(
        m_service.requestLog().mid(before),
        QStringList({"POST /soap/halvecor.php Login", "POST /soap/halvecor.php CheckSignal",
                     "POST /soap/halvecor.php Registration", "POST /soap/halvecor.php CheckBalans",
                     "POST /soap/halvecor.php CheckAcc"}));
}

void TestServiceIntegration::connectionKeptAlive() {
    HttpResponder responder;
    QVERIFY(responder.start());
    responder.setReply(kAnswer);
    ScopedEnvironment environment;
    environment.serviceAt(responder.host());
    {
        // Three ports built one after another on the same component send three requests over a
        // single connection.
        THTTPRIO component;
        for (int i = 0; i < 3; ++i) {
            const auto port = GetHalvecorPortType(false, QString(), &component);
            QVERIFY(port);
            QCOMPARE(port->Login(QStringLiteral("demo"), QStringLiteral("pw")), 1);
        }
        QCOMPARE(responder.requests().size(), 3);
        QCOMPARE(responder.connectionCount(), 1);

        // Every component takes its connection from the process's one pool:
        // another window's reuses the idle one.
        THTTPRIO other;
        QCOMPARE(GetHalvecorPortType(false, QString(), &other)->Login("demo", "pw"), 1);
        QCOMPARE(responder.connectionCount(), 1);
    }
    // The pool outlives the components; so does its idle connection.
    THTTPRIO later;
    QCOMPARE(GetHalvecorPortType(false, QString(), &later)->Login("demo", "pw"), 1);
    WarmUpEndpoint();
    QCOMPARE(responder.requests().size(), 6);
    QCOMPARE(responder.connectionCount(), 1);
}

void TestServiceIntegration::silentServiceTimesOut() {
    HttpResponder responder;
    QVERIFY(responder.start());
    responder.setReply({200, "text/xml", QByteArray(), true});
    ScopedEnvironment environment;
    environment.serviceAt(responder.host());
    // With the stall time-out at 300 ms, Login must throw ESOAPHTTPException with status 0. The
    // message must match transportFailure for this host and operation and begin with the stall
    // text, after exactly one request.
    environment.set("HALVECOR_STALL_TIMEOUT_MS", "300");

    THTTPRIO component;
    auto port = GetHalvecorPortType(false, QString(), &component);
    QVERIFY(port);
    try {
        port->Login(QStringLiteral("demo"), QStringLiteral("pw"));
        QFAIL("the call did not give up");
    } catch (const ESOAPHTTPException& e) {
        QCOMPARE(e.statusCode(), 0);
        QVERIFY2(transportFailure(responder.host(), QStringLiteral("Login"))
                     .match(e.message())
                     .hasMatch(),
                 qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(QStringLiteral("No progress for 300 ms")),
                 qPrintable(e.message()));
    }
    QCOMPARE(responder.requests().size(), 1);

    // The component stays usable.
    responder.setReply(kAnswer);
    // A new port on the same component, now with a normal reply, must get 1.
    port = GetHalvecorPortType(false, QString(), &component);
    QCOMPARE(port->Login(QStringLiteral("demo"), QStringLiteral("pw")), 1);
}

void TestServiceIntegration::refusedConnection() {
    // The bound port refuses the connection, so the call fails with status 0 and a
    // transport-failure message naming the host and CheckBalans.
    const ClosedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port != 0);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    ScopedEnvironment environment;
    environment.serviceAt(host);

    THTTPRIO component;
    const auto service = GetHalvecorPortType(false, QString(), &component);
    QVERIFY(service);
    try {
        service->CheckBalans(QStringLiteral("demo"), QStringLiteral("pw"));
        QFAIL("the call succeeded");
    } catch (const ESOAPHTTPException& e) {
        QCOMPARE(e.statusCode(), 0);
        QVERIFY2(
            transportFailure(host, QStringLiteral("CheckBalans")).match(e.message()).hasMatch(),
            qPrintable(e.message()));
    }
}

void TestServiceIntegration::warmUpLoadsTheEndpoint() {
    // WarmUpEndpoint must add exactly one GET for the endpoint path to the service's log.
    const int before = m_service.countRequests(QStringLiteral("GET /soap/halvecor.php"));
    WarmUpEndpoint();
    QCOMPARE(m_service.countRequests(QStringLiteral("GET /soap/halvecor.php")), before + 1);
}

// Neither a refused port nor a host under ".invalid", which never resolves, may throw. The test
// passes as long as both calls return.
void TestServiceIntegration::warmUpReturnsAfterFailedLoad() {
    const ClosedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port != 0);
    ScopedEnvironment environment;
    environment.serviceAt(QStringLiteral("127.0.0.1:%1").arg(port));
    WarmUpEndpoint(); // returns, reporting nothing

    environment.serviceAt(QStringLiteral("no-such-host.invalid"));
    WarmUpEndpoint();
}

void TestServiceIntegration::warmUpKeepsHandlingEvents() {
    HttpResponder responder;
    QVERIFY(responder.start());
    responder.setReply({200, "text/xml", QByteArray(), true});
    ScopedEnvironment environment;
    environment.serviceAt(responder.host());
    environment.set("HALVECOR_STALL_TIMEOUT_MS", "300");

    bool handled = false;
    // A zero-delay single shot fires only if the event loop runs. Here it must fire during
    // WarmUpEndpoint, which waits out the 300 ms stall after sending one GET.
    QTimer::singleShot(0, this, [&handled] { handled = true; });
    WarmUpEndpoint(); // the service never answers: ends by the stall time-out
    QVERIFY(handled);
    QCOMPARE(responder.requests().size(), 1);
    QCOMPARE(responder.lastRequest().method, QByteArray("GET"));
}

// A zero-interval timer ticks on every pass of the event loop. The count staying 0 through a
// successful call and through a stalled one shows that neither runs the loop.
void TestServiceIntegration::noTimerTickDuringACall() {
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();

    QCOMPARE(call(QStringLiteral("CheckBalans"), "trader", kPassword), QStringLiteral("12.50"));
    QCOMPARE(ticks, 0);

    // A call that waits out a silent service dispatches nothing either.
    HttpResponder responder;
    QVERIFY(responder.start());
    responder.setReply({200, "text/xml", QByteArray(), true});
    {
        ScopedEnvironment environment;
        environment.serviceAt(responder.host());
        environment.set("HALVECOR_STALL_TIMEOUT_MS", "300");
        THTTPRIO component;
        QVERIFY_THROWS_EXCEPTION(
            ESOAPHTTPException,
            GetHalvecorPortType(false, QString(), &component)->CheckAcc("demo", "pw"));
    }
    QCOMPARE(ticks, 0);
    // QTRY_VERIFY runs the event loop, so a tick here shows the timer itself works.
    QTRY_VERIFY(ticks > 0);
}

void TestServiceIntegration::certificateErrorsAreNeverIgnored() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // openssl creates a one-day self-signed certificate for 127.0.0.1. If openssl cannot be
    // started, the test is skipped rather than failed.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                   "/CN=127.0.0.1", "-keyout", key, "-out", certificate});
    if (!openssl.waitForStarted())
        QSKIP("openssl is not installed");
    QVERIFY(openssl.waitForFinished(60'000));
    QCOMPARE(openssl.exitCode(), 0);

    // A self-signed certificate: the TLS handshake must fail before any request.
    HttpResponder responder(certificate, key);
    QVERIFY(responder.start());
    responder.setReply(kAnswer);
    ScopedEnvironment environment;
    environment.set("HALVECOR_SERVICE_HOST", responder.host().toUtf8());
    environment.set("HALVECOR_SERVICE_SCHEME", "https");

    THTTPRIO component;
    const auto port = GetHalvecorPortType(false, QString(), &component);
    QVERIFY(port);
    try {
        port->Login(QStringLiteral("demo"), QStringLiteral("pw"));
        QFAIL("a certificate nobody vouches for was accepted");
    } catch (const ESOAPHTTPException& e) {
        // The handshake failure has status 0, names the https URL and mentions the certificate.
        QCOMPARE(e.statusCode(), 0);
        QVERIFY2(e.message().contains(QStringLiteral(" - URL:https://") + responder.host()),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    // WarmUpEndpoint fails at the handshake too, so no request ever reaches the responder.
    WarmUpEndpoint();
    QCOMPARE(responder.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestServiceIntegration)
#include "test_service_integration.moc"
