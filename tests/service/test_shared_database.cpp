// Two instances of the reference signal service on one PostgreSQL database,
// as an operator runs them behind an HTTP balancer: the subscribers they
// share see the same signals and accounts through either, and a login can be
// registered only once, however the calls for it are split between them.

#include "service/soap_errors.h"
#include "service/soap_request.h"
#include "service/soap_response.h"
#include "tests/service/scoped_environment.h"
#include "tests/support/postgres_server.h"
#include "tests/support/signal_service.h"

#include <QTest>

#include <httplib.h>

#include <array>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Enough callers that several pass the "is the login free" check together,
// few enough that their password hashes fit in memory at once.
constexpr int kRacers = 12;

// One call to the instance on port, written as the client writes it; the
// result's text, or what went wrong instead.
QString call(quint16 port, const QString& operation, const QList<SoapParameter>& parameters) {
    const QByteArray body =
        writeSoapRequest({operation, parameters, SoapType::String}, QStringLiteral("urn:halvecor"));
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(120));
    const httplib::Result result =
        client.Post("/soap/halvecor.php", body.toStdString(), "text/xml; charset=utf-8");
    if (!result)
        return QStringLiteral("<no answer: %1>").arg(httplib::to_string(result.error()).c_str());
    const HttpReply reply{result->status, QByteArray(),
                          QByteArray::fromStdString(result->get_header_value("Content-Type")),
                          QByteArray::fromStdString(result->body)};
    try {
        return readSoapResponse(reply, QStringLiteral("endpoint")).text;
    } catch (const Exception& e) {
        return QStringLiteral("<failed: %1>").arg(e.message());
    }
}

QString checkSignal(quint16 port, const QString& login, qint32 lastId) {
    return call(port, QStringLiteral("CheckSignal"),
                {stringParameter(QStringLiteral("login"), login),
                 stringParameter(QStringLiteral("pass"), QStringLiteral("pw")),
                 intParameter(QStringLiteral("lastid"), lastId)});
}

QString registration(quint16 port, const QString& login, const QString& pass) {
    QList<SoapParameter> parameters{stringParameter(QStringLiteral("login"), login),
                                    stringParameter(QStringLiteral("pass"), pass)};
    for (const char* name : {"name", "email", "resemail", "icq", "phone"})
        parameters.append(stringParameter(QString::fromLatin1(name), QString()));
    return call(port, QStringLiteral("Registration"), parameters);
}

QString login(quint16 port, const QString& name, const QString& pass) {
    return call(port, QStringLiteral("Login"),
                {stringParameter(QStringLiteral("login"), name),
                 stringParameter(QStringLiteral("pass"), pass)});
}

} // namespace

class TestSharedDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signalsReachEveryInstance_data();
    void signalsReachEveryInstance();
    void accountChangesReachEveryInstance();
    void registrationRaceHasOneWinner();
    void instancesOutliveADatabaseRestart();

private:
    ScopedEnvironment m_environment;
    SignalService m_first{SignalService::Store::Postgresql};
    std::unique_ptr<SignalService> m_second;
    std::array<quint16, 2> m_ports{};
};

void TestSharedDatabase::initTestCase() {
    m_environment.withoutProxies();
    m_environment.unset("HALVECOR_SERVICE_HOST");
    QVERIFY(m_first.start());
    m_second = std::make_unique<SignalService>(m_first.databaseLocation());
    QVERIFY(m_second->start());
    m_ports = {m_first.port(), m_second->port()};
    m_first.admin({"add-user", "shared", "pw", "--balance", "10", "--account", "555"});
}

void TestSharedDatabase::signalsReachEveryInstance_data() {
    QTest::addColumn<int>("publisher");
    QTest::addColumn<QString>("text");
    QTest::newRow("published through the first") << 0 << "EURUSD BUY 1.0850";
    QTest::newRow("published through the second") << 1 << "GBPUSD SELL\r\nTP 1.2500";
}

void TestSharedDatabase::signalsReachEveryInstance() {
    QFETCH(int, publisher);
    QFETCH(QString, text);
    SignalService& through = publisher == 0 ? m_first : *m_second;
    bool ok = false;
    const int id = through.admin({"publish", text}).toInt(&ok);
    QVERIFY(ok);
    for (const quint16 port : m_ports) {
        QCOMPARE(checkSignal(port, QStringLiteral("shared"), id - 1),
                 QString::number(id) + u"\r\n" + text);
        QCOMPARE(checkSignal(port, QStringLiteral("shared"), id), QStringLiteral("0"));
    }
}

void TestSharedDatabase::accountChangesReachEveryInstance() {
    struct Change {
        QStringList command;
        QString answer;
    };
    const QList<Change> changes = {
        {{"set-balance", "shared", "0"}, "-1"},
        {{"set-balance", "shared", "3.50"}, "0"},
        {{"unsubscribe", "shared"}, "-2"},
        {{"subscribe", "shared", "777"}, "0"},
    };
    // Each change made through one instance is answered by the other.
    for (qsizetype i = 0; i < changes.size(); ++i) {
        SignalService& through = i % 2 == 0 ? m_first : *m_second;
        through.admin(changes[i].command);
        const quint16 other = m_ports[i % 2 == 0 ? 1 : 0];
        QCOMPARE(checkSignal(other, QStringLiteral("shared"), 1'000'000), changes[i].answer);
    }
}

void TestSharedDatabase::registrationRaceHasOneWinner() {
    std::vector<QString> answers(kRacers);
    std::latch ready(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
        racers.emplace_back([&, i] {
            ready.arrive_and_wait();
            answers[static_cast<size_t>(i)] =
                registration(m_ports[static_cast<size_t>(i % 2)], QStringLiteral("racer"),
                             QStringLiteral("pw-%1").arg(i));
        });
    }
    for (std::thread& racer : racers)
        racer.join();

    int winner = -1;
    for (int i = 0; i < kRacers; ++i) {
        const QString& answer = answers[static_cast<size_t>(i)];
        QVERIFY2(answer == u"1" || answer == u"2", qPrintable(answer));
        if (answer == u"1") {
            QVERIFY2(winner < 0, "two registrations of one login succeeded");
            winner = i;
        }
    }
    QVERIFY(winner >= 0);
    // The account is the winner's, through either instance.
    for (const quint16 port : m_ports) {
        QCOMPARE(login(port, QStringLiteral("racer"), QStringLiteral("pw-%1").arg(winner)),
                 QStringLiteral("1"));
        QCOMPARE(login(port, QStringLiteral("racer"),
                       QStringLiteral("pw-%1").arg((winner + 1) % kRacers)),
                 QStringLiteral("0"));
    }
}

void TestSharedDatabase::instancesOutliveADatabaseRestart() {
    PostgresServer* const server = m_first.postgres();
    QVERIFY(server);
    const QString answer = checkSignal(m_ports[0], QStringLiteral("shared"), 0);
    QVERIFY2(answer.size() > 5, qPrintable(answer));
    QCOMPARE(checkSignal(m_ports[1], QStringLiteral("shared"), 0), answer);

    // The connections the instances hold die with the server; the first
    // call after it is back is answered all the same.
    server->stop();
    QVERIFY(server->start());
    for (const quint16 port : m_ports)
        QCOMPARE(checkSignal(port, QStringLiteral("shared"), 0), answer);

    // While it is away, calls get a fault and the instances stay up.
    server->stop();
    for (const quint16 port : m_ports) {
        const QString refused = checkSignal(port, QStringLiteral("shared"), 0);
        QVERIFY2(refused.startsWith(QStringLiteral("<failed: Internal service error")),
                 qPrintable(refused));
    }
    QVERIFY(server->start());
    for (const quint16 port : m_ports)
        QCOMPARE(checkSignal(port, QStringLiteral("shared"), 0), answer);
    QVERIFY(m_first.isRunning());
    QVERIFY(m_second->isRunning());
}

QTEST_GUILESS_MAIN(TestSharedDatabase)
#include "test_shared_database.moc"
