// The reference signal service on its own: its admin command line and how it
// answers requests the client would never send. Runs on SQLite, and once more
// on PostgreSQL (HALVECOR_TEST_STORE=postgresql).

#include "service/soap_errors.h"
#include "service/soap_response.h"
#include "tests/service/scoped_environment.h"
#include "tests/support/postgres_server.h"
#include "tests/support/signal_service.h"
#include "tests/support/xml_shapes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <httplib.h>

namespace {

// Result of one run of the service binary. exitCode stays -1, with both texts empty, when the
// process did not finish within the wait or ended by a crash, so a test comparing it with 0, 1 or
// 2 fails instead of reading half an answer.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the binary from the directory in HALVECOR_BIN_DIR (initTestCase checks that it is set)
// and waits up to 60,000 ms. Both output streams are read only after the process has ended.
Run runService(const QStringList& arguments) {
    QString dir = qEnvironmentVariable("HALVECOR_BIN_DIR");
    QProcess process;
    process.start(QDir(dir).filePath(QStringLiteral("halvecor-signal-service")), arguments);
    Run run;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The SOAP 1.1 envelope namespace. The service takes a root element as an envelope only in this
// namespace, which is why the "wrong root" row, with no namespace, is refused.
const QByteArray kEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";

// Wraps an operation element in a minimal envelope. The leading declaration `<?xml
// version="1.0"?>` is 21 bytes long, which the DOCTYPE row relies on when it cuts it off with
// mid(21).
QByteArray request(const QByteArray& inBody) {
    return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"" + kEnvNs + "\"><soap:Body>" +
           inBody + "</soap:Body></soap:Envelope>";
}

} // namespace

// Exercises two things. Admin and serve commands run as separate processes on their own databases
// through runService. HTTP requests go to m_service, a running instance with a user "demo" whose
// password is "secret".
class TestSignalServiceTool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void adminRefuses_data();
    void adminRefuses();
    void signalsGetIncreasingIds();
    void passwordsAreNotStoredInClear();
    void databasePasswordIsNeverPrinted_data();
    void databasePasswordIsNeverPrinted();
    void malformedRequestIsAClientFault_data();
    void malformedRequestIsAClientFault();
    void answersInRpcEncodedForm();
    void servesPages_data();
    void servesPages();

private:
    // Posts a raw body to the live instance with a bare text/xml type, so malformed bodies reach
    // the service unchanged.
    httplib::Result post(const QByteArray& body);
    // Replaces whole-argument placeholders with the real database locations, so the _data tables
    // can name databases that are only known once initTestCase has run.
    QStringList withDatabase(QStringList arguments) const;

    ScopedEnvironment m_environment;
    // Holds the SQLite files and the path of a file that is never created.
    QTemporaryDir m_dir;
    // Started in initTestCase. Its store kind decides whether the admin databases below are
    // PostgreSQL databases or SQLite files.
    SignalService m_service;
    // The admin's database, one without schema, one that does not exist.
    QString m_admin;
    QString m_empty;
    QString m_missing;
};

// Setup order matters here. The service must start before postgres() can report its server. The
// admin database needs "init" before "add-user". The user "taken" must exist before the refusal
// rows that expect it to be taken.
void TestSignalServiceTool::initTestCase() {
    m_environment.withoutProxies();
    QVERIFY(m_dir.isValid());
    QVERIFY(qEnvironmentVariableIsSet("HALVECOR_BIN_DIR"));
    m_environment.unset("HALVECOR_SERVICE_HOST");
    QVERIFY(m_service.start());
    m_service.admin({"add-user", "demo", "secret", "--balance", "1", "--account", "42"});

    // The admin's own databases, on the same kind of store as the service's.
    if (PostgresServer* server = m_service.postgres()) {
        // An empty location means the database could not be created, which the check below turns
        // into a failure. "missing" only gets a URI and is never created.
        m_admin = server->createDatabase(QStringLiteral("admin"));
        m_empty = server->createDatabase(QStringLiteral("empty"));
        m_missing = server->uri(QStringLiteral("missing"));
        QVERIFY(!m_admin.isEmpty() && !m_empty.isEmpty());
    } else {
        m_admin = m_dir.filePath(QStringLiteral("admin.sqlite"));
        m_empty = m_dir.filePath(QStringLiteral("empty.sqlite"));
        m_missing = m_dir.filePath(QStringLiteral("missing.sqlite"));
        // Creating a zero-byte file gives a database that opens but has no schema. This is what
        // separates the "database without schema" rows from the "database missing" row, whose file
        // is never created.
        QFile empty(m_empty);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QCOMPARE(runService({"admin", "--db", m_admin, "init"}).exitCode, 0);
    QCOMPARE(runService({"admin", "--db", m_admin, "add-user", "taken", "pw"}).exitCode, 0);
}

// Only an argument equal to a placeholder word is swapped. For example,
// {"admin","--db","DB","init"} becomes {"admin","--db",m_admin,"init"}, while an argument such as
// "DBX" is passed through unchanged.
QStringList TestSignalServiceTool::withDatabase(QStringList arguments) const {
    const QHash<QString, QString> placeholders = {
        {QStringLiteral("DB"), m_admin},
        {QStringLiteral("EMPTY"), m_empty},
        {QStringLiteral("MISSING"), m_missing},
        {QStringLiteral("NOFILE"), m_dir.filePath(QStringLiteral("missing.txt"))}};
    for (QString& argument : arguments)
        argument = placeholders.value(argument, argument);
    return arguments;
}

// Going by these rows, exit code 2 marks a command line the service rejects before doing any work.
// Exit code 1 marks a well-formed command that fails on the data, a file or the database. Each
// message must appear in the standard error text.
void TestSignalServiceTool::adminRefuses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("no mode") << QStringList{} << 2 << "missing mode";
    QTest::newRow("unknown mode") << QStringList{"frobnicate"} << 2 << "unknown mode 'frobnicate'";
    QTest::newRow("no database") << QStringList{"admin", "init"} << 2 << "--db is required";
    QTest::newRow("unknown command")
        << QStringList{"admin", "--db", "DB", "explode"} << 2 << "unknown admin command 'explode'";
    QTest::newRow("add-user without password")
        << QStringList{"admin", "--db", "DB", "add-user", "someone"} << 2 << "missing PASSWORD";
    QTest::newRow("add-user with empty password")
        << QStringList{"admin", "--db", "DB", "add-user", "someone", ""} << 2
        << "password must not be empty";
    QTest::newRow("add-user with a taken login")
        << QStringList{"admin", "--db", "DB", "add-user", "taken", "pw"} << 1
        << "the login 'taken' is already taken";
    // A balance is refused with three decimal places. Elsewhere "3.50" is accepted, so two places
    // pass.
    QTest::newRow("add-user with three decimals")
        << QStringList{"admin", "--db", "DB", "add-user", "x", "pw", "--balance", "1.505"} << 2
        << "'1.505' is not an amount";
    QTest::newRow("option without value")
        << QStringList{"admin", "--db", "DB", "add-user", "x", "pw", "--account"} << 2
        << "--account needs a value";
    QTest::newRow("set-balance of an unknown user")
        << QStringList{"admin", "--db", "DB", "set-balance", "ghost", "5"} << 1
        << "no user 'ghost'";
    QTest::newRow("negative balance")
        << QStringList{"admin", "--db", "DB", "set-balance", "taken", "-5"} << 2
        << "'-5' is not an amount";
    QTest::newRow("subscribe an unknown user")
        << QStringList{"admin", "--db", "DB", "subscribe", "ghost", "123"} << 1
        << "no user 'ghost'";
    QTest::newRow("extra argument")
        << QStringList{"admin", "--db", "DB", "unsubscribe", "taken", "extra"} << 2
        << "unexpected argument 'extra'";
    // This text is four characters long and is still refused as shorter than three, so the
    // surrounding space and newline do not count toward the length.
    QTest::newRow("signal too short")
        << QStringList{"admin", "--db", "DB", "publish", " ab\n"} << 2 << "at least 3 characters";
    QTest::newRow("signal file missing")
        << QStringList{"admin", "--db", "DB", "publish", "--file", "NOFILE"} << 1 << "cannot read";
    QTest::newRow("database missing")
        << QStringList{"admin", "--db", "MISSING", "list-signals"} << 1 << "cannot open database";
    QTest::newRow("database without schema")
        << QStringList{"admin", "--db", "EMPTY", "list-signals"} << 1 << "run 'admin init'";
    QTest::newRow("serve on a database without schema")
        << QStringList{"serve", "--db", "EMPTY", "--port", "0"} << 1 << "run 'admin init'";
    // 70000 is above 65535, the largest TCP port number, so the check fires before any database
    // work.
    QTest::newRow("serve on a port out of range")
        << QStringList{"serve", "--db", "DB", "--port", "70000"} << 2
        << "--port must be a whole number from 0 to 65535";
}

// Beyond the expected message, every refusal must begin with the program name and a colon. That
// keeps the messages recognisable when they end up in an operator's logs.
void TestSignalServiceTool::adminRefuses() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run run = runService(withDatabase(arguments));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.startsWith(QStringLiteral("halvecor-signal-service: ")), qPrintable(run.err));
}

// Each publish runs in its own process, yet the second id must be exactly the first plus one.
// list-signals prints each signal as id, tab, ..., tab, text. The newline inside "BBB\ntwo" comes
// out as the two characters backslash and n, so each signal stays on one line. The count of two
// holds only because nothing else publishes to the admin database.
void TestSignalServiceTool::signalsGetIncreasingIds() {
    const QStringList publishFirst = withDatabase({"admin", "--db", "DB", "publish", "AAA one"});
    const Run first = runService(publishFirst);
    const Run second = runService(withDatabase({"admin", "--db", "DB", "publish", "BBB\ntwo"}));
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(second.exitCode, 0);
    bool ok = false;
    const int firstId = first.out.trimmed().toInt(&ok);
    QVERIFY(ok);
    QCOMPARE(second.out.trimmed().toInt(), firstId + 1);

    const Run list = runService(withDatabase({"admin", "--db", "DB", "list-signals"}));
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.out.trimmed().split(u'\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QString::number(firstId) + u'\t'));
    QVERIFY(lines[0].endsWith(QStringLiteral("\tAAA one")));
    QVERIFY(lines[1].endsWith(QStringLiteral("\tBBB\\ntwo")));
}

// Adds a user through the admin command, then searches the raw storage for the password. On
// PostgreSQL it reads every users row cast to text. On SQLite it reads the file bytes plus the
// -wal file, because recent writes may still sit in the write-ahead log and not yet be in the main
// file. A missing -wal file is simply skipped.
void TestSignalServiceTool::passwordsAreNotStoredInClear() {
    const QString password = QStringLiteral("Unmistakable-Password-4711");
    QCOMPARE(
        runService(withDatabase({"admin", "--db", "DB", "add-user", "clear", password})).exitCode,
        0);
    QByteArray stored;
    if (PostgresServer* server = m_service.postgres()) {
        const std::optional<QStringList> rows =
            server->query(QStringLiteral("admin"), "SELECT users::text FROM users");
        QVERIFY(rows);
        stored = rows->join(u'\n').toUtf8();
    } else {
        QFile database(m_admin);
        QVERIFY(database.open(QIODevice::ReadOnly));
        stored = database.readAll();
        QFile wal(database.fileName() + QStringLiteral("-wal"));
        if (wal.open(QIODevice::ReadOnly))
            stored += wal.readAll();
    }
    // An argon2id hash string must be present, and the plain password must appear nowhere in what
    // was read.
    QVERIFY(stored.contains("$argon2id$"));
    QVERIFY(!stored.contains(password.toUtf8()));
}

// Each location carries the same recognisable secret, and shown is how the location must look in
// the error message, with only the password replaced by ***. The hosts point at /nonexistent so
// that the open always fails.
void TestSignalServiceTool::databasePasswordIsNeverPrinted_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "postgresql://someone:Db-Secret-17@%2Fnonexistent/x"
                                       << "postgresql://someone:***@%2Fnonexistent/x";
    QTest::newRow("password parameter")
        << "postgresql:///x?host=/nonexistent&password=Db-Secret-17&user=someone"
        << "postgresql:///x?host=/nonexistent&password=***&user=someone";
    // libpq quotes a malformed URI whole in its message.
    QTest::newRow("malformed") << "postgres://someone:Db-Secret-17@[::1"
                               << "postgres://someone:***@[::1";
}

// Both init and serve must fail to open the database with exit code 1. The error message must
// quote the masked location followed by ": ". The secret must appear in neither standard output
// nor standard error.
void TestSignalServiceTool::databasePasswordIsNeverPrinted() {
    QFETCH(QString, location);
    QFETCH(QString, shown);
    for (const QStringList& arguments : {QStringList{"admin", "--db", location, "init"},
                                         QStringList{"serve", "--db", location, "--port", "0"}}) {
        const Run run = runService(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("cannot open database " + shown + ": "), qPrintable(run.err));
        QVERIFY2(!QString(run.out + run.err).contains(QStringLiteral("Db-Secret-17")),
                 qPrintable(run.err));
    }
}

httplib::Result TestSignalServiceTool::post(const QByteArray& body) {
    httplib::Client client("127.0.0.1", m_service.port());
    return client.Post("/soap/halvecor.php", body.toStdString(), "text/xml");
}

// Each body must be refused as a client fault whose message contains the given text. The hostile
// rows stay under the service's body size limit, so they reach the XML checks instead of being cut
// off by size.
void TestSignalServiceTool::malformedRequestIsAClientFault_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("not XML") << QByteArray("Login demo secret") << "not well-formed XML";
    QTest::newRow("cut short") << request("<m:Login xmlns:m=\"urn:m\"><login>demo</login>")
                               << "not well-formed XML";
    QTest::newRow("wrong root") << QByteArray("<Envelope><Body/></Envelope>")
                                << "not a SOAP 1.1 envelope";
    QTest::newRow("empty Body") << request("") << "names no operation";
    QTest::newRow("unknown operation")
        << request("<m:Logout xmlns:m=\"urn:m\"><login>demo</login></m:Logout>")
        << "Unknown operation 'Logout'";
    QTest::newRow("missing parameter")
        << request("<m:CheckSignal xmlns:m=\"urn:m\"><login>demo</login><pass>secret</pass>"
                   "</m:CheckSignal>")
        << "Missing parameter 'lastid' of CheckSignal";
    QTest::newRow("lastid not an integer")
        << request("<m:CheckSignal xmlns:m=\"urn:m\"><login>demo</login><pass>secret</pass>"
                   "<lastid>1.5</lastid></m:CheckSignal>")
        << "Parameter 'lastid' of CheckSignal is not an integer";
    // request() is cut after its first 21 bytes, its XML declaration, so the DOCTYPE opens the
    // document and declares an entity that the login element uses.
    QTest::newRow("DOCTYPE")
        << QByteArray("<!DOCTYPE x [<!ENTITY e \"demo\">]>") +
               request("<m:Login xmlns:m=\"urn:m\"><login>&e;</login><pass>x</pass></m:Login>")
                   .mid(21)
        << "document type declaration";
    // Hostile shapes under the body cap, from someone who never signed in.
    QTest::newRow("60,000 levels inside login")
        << request("<m:Login xmlns:m=\"urn:m\"><login>" + nested(60'000, "demo") +
                   "</login><pass>x</pass></m:Login>")
        << "nested deeper than 64 elements";
    // 80,000 attributes on one element, far past the 256 that the message names.
    QTest::newRow("80,000 attributes")
        << request("<m:Login xmlns:m=\"urn:m\"" + attributes(80'000) +
                   "><login>demo</login><pass>x</pass></m:Login>")
        << "more than 256 attributes";
    // 500,000 characters against a limit of 4096.
    QTest::newRow("a password of 500,000 characters")
        << request("<m:Login xmlns:m=\"urn:m\"><login>demo</login><pass>" +
                   QByteArray(500'000, 'x') + "</pass></m:Login>")
        << "Parameter 'pass' is longer than 4096 characters";
}

// Checks the whole fault path: status 500, the UTF-8 text/xml type, and a Fault with code
// SOAP-ENV:Client read by the client's own reader. The request log records "-" where an operation
// name would stand. Afterwards "demo" with "secret" must still log in, so a refused request leaves
// the instance able to serve.
void TestSignalServiceTool::malformedRequestIsAClientFault() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const httplib::Result result = post(body);
    QVERIFY(result);
    QCOMPARE(result->status, 500);
    QCOMPARE(QString::fromStdString(result->get_header_value("Content-Type")),
             QStringLiteral("text/xml; charset=utf-8"));
    const HttpReply reply{result->status, "Internal Server Error", "text/xml",
                          QByteArray::fromStdString(result->body)};
    try {
        readSoapResponse(reply, QStringLiteral("endpoint"));
        QFAIL("the answer is not a Fault");
    } catch (const ERemotableException& e) {
        QCOMPARE(e.faultCode(), QStringLiteral("SOAP-ENV:Client"));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QVERIFY(m_service.requestLog().contains(QStringLiteral("POST /soap/halvecor.php -")));

    // The service lives on and answers the next request.
    const httplib::Result next = post(request("<m:Login xmlns:m=\"urn:m\"><login>demo</login>"
                                              "<pass>secret</pass></m:Login>"));
    QVERIFY(next);
    QCOMPARE(next->status, 200);
    QVERIFY2(QByteArray::fromStdString(next->body).contains(">1</return>"), next->body.c_str());
}

// Sends Login with an unusual prefix, a default namespace and untyped parameters. It then walks
// the answer element by element: SOAP-ENV prefix, ns1:LoginResponse in urn:halvecor, and an
// unqualified return carrying xsi:type xsd:int with the value 1.
void TestSignalServiceTool::answersInRpcEncodedForm() {
    // Other prefixes, a default namespace and no types: the service reads them all.
    const httplib::Result result = post("<e:Envelope xmlns:e=\"" + kEnvNs +
                                        "\"><e:Body><Login xmlns=\"urn:halvecor\">"
                                        "<login xmlns=\"\">demo</login>"
                                        "<pass xmlns=\"\">secret</pass>"
                                        "</Login></e:Body></e:Envelope>");
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QCOMPARE(QString::fromStdString(result->get_header_value("Content-Type")),
             QStringLiteral("text/xml; charset=utf-8"));

    QXmlStreamReader xml(QByteArray::fromStdString(result->body));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.qualifiedName(), QStringLiteral("SOAP-ENV:Envelope"));
    QCOMPARE(xml.namespaceUri(), QString::fromLatin1(kEnvNs));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.qualifiedName(), QStringLiteral("SOAP-ENV:Body"));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.qualifiedName(), QStringLiteral("ns1:LoginResponse"));
    QCOMPARE(xml.namespaceUri(), QStringLiteral("urn:halvecor"));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.qualifiedName(), QStringLiteral("return"));
    QCOMPARE(xml.namespaceUri(), QString());
    QCOMPARE(xml.attributes().value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                    QStringLiteral("type")),
             QStringLiteral("xsd:int"));
    QCOMPARE(xml.readElementText(), QStringLiteral("1"));
    QVERIFY(m_service.requestLog().contains(QStringLiteral("POST /soap/halvecor.php Login")));
}

// Each page must carry a piece of its Russian text. The query string is there because the client
// opens the pages with it.
void TestSignalServiceTool::servesPages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("start page") << "/?from=app"
                                << "торговых сигналов";
    QTest::newRow("subscription page") << "/stat.php?from=app"
                                       << "Подписка на сигналы";
    QTest::newRow("endpoint") << "/soap/halvecor.php"
                              << "SOAP-запросы";
}

// The request log records the path without its query, so "/stat.php?from=app" is expected as "GET
// /stat.php -".
void TestSignalServiceTool::servesPages() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    httplib::Client client("127.0.0.1", m_service.port());
    const httplib::Result result = client.Get(path.toStdString());
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QCOMPARE(QString::fromStdString(result->get_header_value("Content-Type")),
             QStringLiteral("text/html; charset=utf-8"));
    QVERIFY(QString::fromStdString(result->body).contains(text));
    QVERIFY(m_service.requestLog().contains("GET " + path.section(u'?', 0, 0) + " -"));
}

QTEST_GUILESS_MAIN(TestSignalServiceTool)
#include "test_signal_service_tool.moc"
