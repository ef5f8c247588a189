// What the client puts on the wire: each request as the service receives it,
// captured by a local responder and read back with an XML parser.

#include "app/service_host.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "service/soap_errors.h"
#include "tests/service/http_responder.h"
#include "tests/service/scoped_environment.h"

#include <QTest>
#include <QXmlStreamReader>

using NS_halvecor_soap::GetHalvecorPortType;
using NS_halvecor_soap::HalvecorPortType;

namespace {

// The envelope namespace serves both as the namespace of the Envelope and Body elements and as the
// namespace of the encodingStyle attribute on Body, so request() builds several expectations from
// kEnvNs.
const QString kEnvNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEncNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Canned reply that initTestCase gives the responder for every request; its return element holds
// 1, which is the value the Login calls in componentMadeByTheAccessor and
// goesThroughTheSystemProxy compare against.
const QByteArray kAnswer =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
    "<ns1:Response xmlns:ns1=\"urn:x\"><return>1</return></ns1:Response>"
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The request body as a parser sees it. Anything out of place is noted in
// problems rather than skipped.
struct RequestShape {
    QString version;
    QString encoding;
    QString envelope; // "qualified name {namespace}"
    QStringList envelopeDeclarations;
    // Counts ordinary attributes only: with namespace processing on, QXmlStreamReader reports
    // xmlns declarations separately, so declarations on the Envelope do not add to this count.
    int envelopeAttributes = 0;
    QString body;
    QStringList bodyAttributes; // "qualified name=value"
    int bodyDeclarations = 0;
    QString operation;
    QStringList operationDeclarations;
    // An element in no namespace leaves the middle field empty, which is why the expected strings
    // from stringParam and intParam contain "||".
    QStringList parameters; // "qualified name|namespace|attributes|text"
    // Empty means the body had the expected shape; request() compares it to an empty list.
    QStringList problems;
};

// Gives, for example, "SOAP-ENV:Body {" followed by the element's namespace URI and "}".
QString describe(const QXmlStreamReader& xml) {
    return xml.qualifiedName().toString() + u" {" + xml.namespaceUri() + u'}';
}

// Sorted so the comparison in request() does not depend on the order in which the client writes
// its xmlns declarations.
QStringList declarations(const QXmlStreamReader& xml) {
    QStringList found;
    for (const QXmlStreamNamespaceDeclaration& d : xml.namespaceDeclarations())
        found.append(d.prefix().toString() + u'=' + d.namespaceUri());
    found.sort();
    return found;
}

// Not sorted: attributes are joined with commas in document order, so a second attribute on a
// parameter changes the string and fails the comparison.
QString attributes(const QXmlStreamReader& xml) {
    QStringList found;
    for (const QXmlStreamAttribute& a : xml.attributes())
        found.append(a.qualifiedName() + u"{" + a.namespaceUri() + u"}=" + a.value());
    return found.join(u',');
}

// Walks a fixed depth: Envelope, then Body, then one operation element and its children. An early
// return leaves the later fields empty, so the comparisons in request() fail instead of reading
// past a missing element.
RequestShape parseRequest(const QByteArray& body) {
    RequestShape shape;
    QXmlStreamReader xml(body);
    // Any first token other than StartDocument is recorded as a problem; parsing still continues.
    if (xml.readNext() != QXmlStreamReader::StartDocument)
        shape.problems << QStringLiteral("no XML declaration");
    shape.version = xml.documentVersion().toString();
    shape.encoding = xml.documentEncoding().toString();

    if (!xml.readNextStartElement())
        return shape;
    shape.envelope = describe(xml);
    shape.envelopeDeclarations = declarations(xml);
    shape.envelopeAttributes = static_cast<int>(xml.attributes().size());

    if (!xml.readNextStartElement())
        return shape;
    shape.body = describe(xml);
    for (const QXmlStreamAttribute& a : xml.attributes())
        shape.bodyAttributes << a.qualifiedName() + u"{" + a.namespaceUri() + u"}=" + a.value();
    shape.bodyDeclarations = static_cast<int>(xml.namespaceDeclarations().size());

    if (!xml.readNextStartElement())
        return shape;
    shape.operation = describe(xml);
    shape.operationDeclarations = declarations(xml);
    // readNextStartElement returns false when it reaches the operation's end tag, so the loop
    // collects exactly the operation's direct children.
    while (xml.readNextStartElement()) {
        const QString head =
            xml.qualifiedName() + u'|' + xml.namespaceUri() + u'|' + attributes(xml) + u'|';
        // With ErrorOnUnexpectedElement, a parameter that has child elements raises a reader
        // error, which later shows up in problems through hasError.
        shape.parameters << head + xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    }
    // After the loop the reader sits on the operation's end tag; any further start element before
    // Body closes is a second child of Body.
    if (xml.readNextStartElement())
        shape.problems << QStringLiteral("more than one element in the Body");
    if (xml.readNextStartElement())
        shape.problems << QStringLiteral("more than the Body in the Envelope");
    // Reads to the end so that malformed content after the Envelope surfaces as a reader error.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        shape.problems << xml.errorString();
    return shape;
}

// Example: stringParam("login", "demo") gives "login||xsi:type{" + kXsiNs + "}=xsd:string|demo".
QString stringParam(const QString& name, const QString& text) {
    return name + u"||xsi:type{" + kXsiNs + u"}=xsd:string|" + text;
}

QString intParam(const QString& name, const QString& text) {
    return name + u"||xsi:type{" + kXsiNs + u"}=xsd:int|" + text;
}

// Arguments are positional and unchecked: Registration reads seven entries and CheckSignal
// converts the third with toInt(), so a table row must supply at least that many.
void callOperation(HalvecorPortType& port, const QString& operation, const QStringList& a) {
    if (operation == u"Login")
        port.Login(a[0], a[1]);
    else if (operation == u"CheckSignal")
        port.CheckSignal(a[0], a[1], a[2].toInt());
    else if (operation == u"Registration")
        port.Registration(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    else if (operation == u"CheckBalans")
        port.CheckBalans(a[0], a[1]);
    else if (operation == u"CheckAcc")
        port.CheckAcc(a[0], a[1]);
    else
        QFAIL("unknown operation in the test table");
}

} // namespace

class TestSoapWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void request_data();
    void request();
    void neverAsksForTheDescription();
    void refusesOtherSchemes_data();
    void refusesOtherSchemes();
    void bindingSendsNothing();
    void componentMadeByTheAccessor();
    void goesThroughTheSystemProxy();
    void refusesCharactersXmlCannotCarry();

private:
    ScopedEnvironment m_environment;
    HttpResponder m_responder;
    // Shared by the request, neverAsksForTheDescription and refusesCharactersXmlCannotCarry slots,
    // so the component is bound again on each call.
    THTTPRIO HTTPRIO1;
};

// Proxies are cleared before anything is sent, the service address is pointed at the responder,
// and the one reply is set for every slot that follows.
void TestSoapWire::initTestCase() {
    m_environment.withoutProxies();
    QVERIFY(m_responder.start());
    m_environment.serviceAt(m_responder.host());
    m_responder.setReply(kAnswer);
}

// rawFragments are byte strings that must appear verbatim in the body, because the parser decodes
// escapes and character references and would hide how they were written.
void TestSoapWire::request_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QByteArrayList>("rawFragments");

    QTest::newRow("Login") << "Login" << QStringList{"demo", "secret"}
                           << QStringList{stringParam("login", "demo"),
                                          stringParam("pass", "secret")}
                           << QByteArrayList{};
    QTest::newRow("CheckSignal, lastid 0")
        << "CheckSignal" << QStringList{"demo", "secret", "0"}
        << QStringList{stringParam("login", "demo"), stringParam("pass", "secret"),
                       intParam("lastid", "0")}
        << QByteArrayList{"<lastid xsi:type=\"xsd:int\">0</lastid>"};
    // The lowest 32-bit int; it checks that the sign and every digit reach the wire intact.
    QTest::newRow("CheckSignal, negative lastid")
        << "CheckSignal" << QStringList{"demo", "secret", "-2147483648"}
        << QStringList{stringParam("login", "demo"), stringParam("pass", "secret"),
                       intParam("lastid", "-2147483648")}
        << QByteArrayList{};
    QTest::newRow("Registration, empty optional fields")
        << "Registration"
        << QStringList{"newbie", "pw", "Иван Петров", "ivan@example.org", "", "", ""}
        << QStringList{stringParam("login", "newbie"),
                       stringParam("pass", "pw"),
                       stringParam("name", "Иван Петров"),
                       stringParam("email", "ivan@example.org"),
                       stringParam("resemail", ""),
                       stringParam("icq", ""),
                       stringParam("phone", "")}
        << QByteArrayList{};
    QTest::newRow("CheckBalans") << "CheckBalans" << QStringList{"demo", "secret"}
                                 << QStringList{stringParam("login", "demo"),
                                                stringParam("pass", "secret")}
                                 << QByteArrayList{};
    QTest::newRow("CheckAcc") << "CheckAcc" << QStringList{"demo", "secret"}
                              << QStringList{stringParam("login", "demo"),
                                             stringParam("pass", "secret")}
                              << QByteArrayList{};
    // Parsed back, the password must match exactly, while the raw fragment checks that <, & and >
    // are sent as entities and the Cyrillic as UTF-8 bytes.
    const QString password = QStringLiteral("p<a&b>Пароль");
    QTest::newRow("password with <, & and Cyrillic")
        << "Login" << QStringList{"demo", password}
        << QStringList{stringParam("login", "demo"), stringParam("pass", password)}
        << QByteArrayList{"p&lt;a&amp;b&gt;" + QStringLiteral("Пароль").toUtf8()};
    // A literal CR would be normalised away by an XML parser, so it must travel as the &#13;
    // reference while the LF stays literal; parsed, this gives back "a\r\nb".
    QTest::newRow("carriage return kept")
        << "Login" << QStringList{"demo", "a\r\nb"}
        << QStringList{stringParam("login", "demo"), stringParam("pass", "a\r\nb")}
        << QByteArrayList{"a&#13;\nb"};
}

void TestSoapWire::request() {
    QFETCH(QString, operation);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, parameters);
    QFETCH(QByteArrayList, rawFragments);

    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    // The request count before and after the call proves that each operation sends exactly one
    // HTTP request.
    const qsizetype before = m_responder.requests().size();
    callOperation(*port, operation, arguments);
    QCOMPARE(m_responder.requests().size(), before + 1);
    const HttpResponder::Request sent = m_responder.lastRequest();

    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/soap/halvecor.php"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
    QCOMPARE(sent.headerCount("SOAPAction"), 1);
    QCOMPARE(sent.header("SOAPAction"),
             "\"http://" + m_responder.host().toUtf8() + '/' + operation.toUtf8() + '"');

    QVERIFY2(sent.body.startsWith("<?xml version=\"1.0\""), sent.body.constData());
    for (const QByteArray& fragment : rawFragments)
        QVERIFY2(sent.body.contains(fragment), sent.body.constData());

    const RequestShape shape = parseRequest(sent.body);
    QCOMPARE(shape.problems, QStringList());
    QCOMPARE(shape.version, QStringLiteral("1.0"));
    // Compared case-insensitively, since the declaration may spell the encoding in either case.
    QCOMPARE(shape.encoding.toLower(), QStringLiteral("utf-8"));
    QCOMPARE(shape.envelope, "SOAP-ENV:Envelope {" + kEnvNs + '}');
    QCOMPARE(shape.envelopeDeclarations, (QStringList{"SOAP-ENC=" + kEncNs, "SOAP-ENV=" + kEnvNs,
                                                      "xsd=" + kXsdNs, "xsi=" + kXsiNs}));
    QCOMPARE(shape.envelopeAttributes, 0);
    QCOMPARE(shape.body, "SOAP-ENV:Body {" + kEnvNs + '}');
    QCOMPARE(shape.bodyAttributes, QStringList{"SOAP-ENV:encodingStyle{" + kEnvNs + "}=" + kEncNs});
    QCOMPARE(shape.bodyDeclarations, 0);
    // The description address also serves as the namespace bound to the NS1 prefix on the
    // operation element.
    const QString description = ServiceHost::descriptionAddress();
    QCOMPARE(description, "http://" + m_responder.host() + "/soap/halvecor.wsdl");
    QCOMPARE(shape.operation, "NS1:" + operation + " {" + description + '}');
    QCOMPARE(shape.operationDeclarations, QStringList{"NS1=" + description});
    QCOMPARE(shape.parameters, parameters);
}

// The responder keeps every request made since the test case started, so this loop also checks the
// requests sent by earlier slots.
void TestSoapWire::neverAsksForTheDescription() {
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    port->CheckBalans(QStringLiteral("demo"), QStringLiteral("secret"));
    const QList<HttpResponder::Request> all = m_responder.requests();
    QVERIFY(!all.isEmpty());
    for (const HttpResponder::Request& sent : all)
        QCOMPARE(sent.target, QByteArray("/soap/halvecor.php"));

    // Asked for the description path, the component has no endpoint to serve from.
    const qsizetype before = m_responder.requests().size();
    THTTPRIO other;
    // With the first argument true the accessor returns null, leaves the description location set
    // and the URL empty, and sends no request.
    QVERIFY(!GetHalvecorPortType(true, QString(), &other));
    QCOMPARE(other.WSDLLocation, ServiceHost::descriptionAddress());
    QCOMPARE(other.URL, QString());
    QCOMPARE(m_responder.requests().size(), before);
}

void TestSoapWire::refusesOtherSchemes_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << "ftp://127.0.0.1/soap/halvecor.php";
    QTest::newRow("file") << "file:///tmp/halvecor.php";
    QTest::newRow("no scheme") << "127.0.0.1/soap/halvecor.php";
}

void TestSoapWire::refusesOtherSchemes() {
    QFETCH(QString, address);
    THTTPRIO component;
    try {
        GetHalvecorPortType(false, address, &component);
        QFAIL("the address was accepted");
    } catch (const ESOAPHTTPException& e) {
        QCOMPARE(e.message(),
                 "Invalid url '" + address + "' - only supports 'http' and 'https' schemes");
    }
    // The scheme check ignores case, so an upper-case HTTPS address is accepted on the same
    // component after the refused one.
    QVERIFY(GetHalvecorPortType(false, "HTTPS://127.0.0.1/soap/halvecor.php", &component));
}

// A fresh component starts with a description location and service and port names; binding with an
// empty address sets URL to the endpoint and clears those three. Binding three times gives the
// same result and sends no request.
void TestSoapWire::bindingSendsNothing() {
    const qsizetype before = m_responder.requests().size();
    THTTPRIO component;
    QCOMPARE(component.WSDLLocation, ServiceHost::descriptionAddress());
    QCOMPARE(component.Service, QStringLiteral("HalvecorService"));
    QCOMPARE(component.Port, QStringLiteral("HalvecorPort"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(GetHalvecorPortType(false, QString(), &component));
    QCOMPARE(component.URL, ServiceHost::endpoint());
    QVERIFY(component.WSDLLocation.isEmpty());
    QVERIFY(component.Service.isEmpty() && component.Port.isEmpty());
    QCOMPARE(m_responder.requests().size(), before);
}

// Uses the accessor's default arguments, so the component is created by the accessor rather than
// passed in.
void TestSoapWire::componentMadeByTheAccessor() {
    const auto port = GetHalvecorPortType();
    QVERIFY(port);
    QCOMPARE(port->Login(QStringLiteral("demo"), QStringLiteral("secret")), 1);
    QCOMPARE(m_responder.lastRequest().target, QByteArray("/soap/halvecor.php"));
}

// The service is moved to an unresolvable .invalid host, so the request can reach the responder
// only through http_proxy. The proxied request line carries the absolute URL, and the SOAPAction
// still names the service host.
void TestSoapWire::goesThroughTheSystemProxy() {
    ScopedEnvironment environment;
    environment.serviceAt(QStringLiteral("signals.invalid:8080"));
    environment.set("http_proxy", "http://" + m_responder.host().toUtf8());

    THTTPRIO component;
    const auto port = GetHalvecorPortType(false, QString(), &component);
    QVERIFY(port);
    QCOMPARE(port->Login(QStringLiteral("demo"), QStringLiteral("secret")), 1);
    const HttpResponder::Request sent = m_responder.lastRequest();
    QCOMPARE(sent.target, QByteArray("http://signals.invalid:8080/soap/halvecor.php"));
    QCOMPARE(sent.header("SOAPAction"), QByteArray("\"http://signals.invalid:8080/Login\""));
}

// Characters such as \x01 cannot be carried in XML 1.0, so conversion throws before anything is
// sent and the request count stays the same.
void TestSoapWire::refusesCharactersXmlCannotCarry() {
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    const qsizetype before = m_responder.requests().size();
    QVERIFY_THROWS_EXCEPTION(ESOAPConvertError,
                             port->Login(QStringLiteral("demo"), QStringLiteral("a\x01z")));
    QCOMPARE(m_responder.requests().size(), before);
}

QTEST_GUILESS_MAIN(TestSoapWire)
#include "test_soap_wire.moc"
