// How the client reads what comes back: recorded answer shapes served by a
// local responder, each read through a real call.

#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "service/soap_errors.h"
#include "tests/service/http_responder.h"
#include "tests/service/scoped_environment.h"
#include "tests/support/xml_shapes.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using NS_halvecor_soap::GetHalvecorPortType;

namespace {

// The envelope namespace, then the schema-instance namespaces of 2001, 2000/10 and 1999. Rows
// check that type and nil attributes are recognised under the older ones too.
const QByteArray kEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";
const QByteArray kXsi2001 = "http://www.w3.org/2001/XMLSchema-instance";
const QByteArray kXsi2000 = "http://www.w3.org/2000/10/XMLSchema-instance";
const QByteArray kXsi1999 = "http://www.w3.org/1999/XMLSchema-instance";

QByteArray envelope(const QByteArray& inBody, const QByteArray& xsi = kXsi2001) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" +
           kEnvNs + "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"" + xsi +
           "\"><SOAP-ENV:Body>" + inBody + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Wraps result candidates in a response element. The client chooses among these children, so rows
// vary their count and names.
QByteArray response(const QByteArray& children, const QByteArray& xsi = kXsi2001) {
    return envelope("<ns1:OpResponse xmlns:ns1=\"urn:halvecor\">" + children + "</ns1:OpResponse>",
                    xsi);
}

// A Fault whose faultstring becomes the message of the raised exception.
QByteArray fault(const QByteArray& faultString) {
    return envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
                    faultString + "</faultstring></SOAP-ENV:Fault>");
}

// A Fault holding only the one named field, so that each field can be loaded with hostile content
// on its own.
QByteArray faultWith(const QByteArray& field, const QByteArray& content) {
    return envelope("<SOAP-ENV:Fault><" + field + ">" + content + "</" + field +
                    "></SOAP-ENV:Fault>");
}

// levels elements, one inside the other, each declaring perLevel prefixes.
QByteArray nestedDeclarations(int levels, int perLevel) {
    // For example, levels 2 and perLevel 2 give `<d xmlns:p0="urn:0" xmlns:p1="urn:0"><d
    // xmlns:p0="urn:1" xmlns:p1="urn:1">v</d></d>`. Each level redeclares the same prefixes, so
    // the declarations in scope add up to levels × perLevel.
    QByteArray open;
    for (int level = 0; level < levels; ++level) {
        open += "<d";
        for (int i = 0; i < perLevel; ++i)
            open +=
                " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(level) + '"';
        open += '>';
    }
    return open + 'v' + QByteArray("</d>").repeated(levels);
}

// Rewrites the declared encoding first, then encodes as UTF-16LE with a byte order mark, so the
// mark and the declaration agree.
QByteArray inUtf16(QByteArray document) {
    document.replace("encoding=\"utf-8\"", "encoding=\"UTF-16\"");
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(document));
}

// The failure a call ended with, by kind, and its message.
struct Outcome {
    QString kind; // empty on success
    QString text; // the result, or the error's message
};

// Sorts the exception a call ends with into a kind. The catch clauses are tried in order and the
// first match wins. An exception of any other type leaves outcomeOf uncaught.
template <typename Call> Outcome outcomeOf(Call call) {
    try {
        return {QString(), call()};
    } catch (const ESOAPHTTPException& e) {
        return {QStringLiteral("http"), e.message()};
    } catch (const ERemotableException& e) {
        return {QStringLiteral("fault"), e.message()};
    } catch (const ESOAPConvertError& e) {
        return {QStringLiteral("convert"), e.message()};
    } catch (const EXmlParseError& e) {
        return {QStringLiteral("xml"), e.message()};
    } catch (const EConvertError& e) {
        return {QStringLiteral("number"), e.message()};
    }
}

// Answers one request with a status line written byte for byte, which a
// regular HTTP server library will not do (it always adds its own reason).
class RawStatusResponder {
public:
    // Binds to loopback with port 0, because the address is zeroed, so the system picks a free
    // port; getsockname then reads the chosen one. If any step fails, the constructor returns with
    // port 0 and no thread, which the test checks. The answer has Content-Length 0 and Connection:
    // close so the client waits for no body.
    explicit RawStatusResponder(QByteArray statusLine)
        : m_answer(statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) ||
            ::listen(m_listener, 1) ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length))
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serveOne(); });
    }
    // shutdown wakes a thread still blocked in accept when no client came. The listener is closed
    // only after the join, so the thread never uses a closed descriptor.
    ~RawStatusResponder() {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR); // ends a wait in accept()
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    RawStatusResponder(const RawStatusResponder&) = delete;
    RawStatusResponder& operator=(const RawStatusResponder&) = delete;

    quint16 port() const { return m_port; }

private:
    // Reads the full request before answering, so the client has finished writing when the
    // connection closes. The loop also ends when the peer closes or recv fails.
    void serveOne() {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        // The whole request: the head, then as many body bytes as it announces.
        QByteArray request;
        char buffer[4096];
        qsizetype expected = -1;
        while (expected < 0 || request.size() < expected) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (expected < 0 && headEnd >= 0) {
                const QRegularExpression length(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                                QRegularExpression::CaseInsensitiveOption);
                const auto match = length.match(QString::fromLatin1(request.left(headEnd)));
                // The expected total is the head, its four-byte blank line, and the announced
                // body. For example, a blank line found at index 180 with Content-Length: 300
                // gives 180 + 4 + 300 = 484 bytes. Without the header, the head alone is enough.
                expected = headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
            }
        }
        ::send(client, m_answer.constData(), static_cast<size_t>(m_answer.size()), MSG_NOSIGNAL);
        ::close(client);
    }

    QByteArray m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace

// One responder serves every row, and each row installs its reply before calling. HTTPRIO1 is the
// transport handed to GetHalvecorPortType.
class TestSoapAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void answer_data();
    void answer();
    void faultKeepsCodeActorAndDetail();
    void reasonPhraseAsSent_data();
    void reasonPhraseAsSent();

private:
    QString endpointPattern() const;

    ScopedEnvironment m_environment;
    HttpResponder m_responder;
    THTTPRIO HTTPRIO1;
};

// Points the client's endpoint at the responder's host before any row runs.
void TestSoapAnswers::initTestCase() {
    m_environment.withoutProxies();
    QVERIFY(m_responder.start());
    m_environment.serviceAt(m_responder.host());
}

// The quoted endpoint URL with its dots and slashes escaped, so it matches literally inside
// message patterns.
QString TestSoapAnswers::endpointPattern() const {
    return QRegularExpression::escape("'http://" + m_responder.host() + "/soap/halvecor.php'");
}

// Each row gives the reply to serve, the operation to call, and either an empty failure with the
// exact result or a failure kind with a message pattern.
void TestSoapAnswers::answer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("operation"); // Login reads an int, CheckBalans a string
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected"); // the result, or a pattern of the message

    const QByteArray xml = "text/xml; charset=utf-8";
    // A successful row: status 200 with an XML type.
    const auto ok = [&](const char* name, const QByteArray& body, const QString& operation,
                        const QString& result) {
        QTest::newRow(name) << 200 << xml << body << operation << QString() << result;
    };
    // Failure rows always call CheckBalans, so the failure comes from the answer itself and not
    // from integer conversion.
    const auto fails = [&](const char* name, int status, const QByteArray& type,
                           const QByteArray& body, const QString& kind, const QString& pattern) {
        QTest::newRow(name) << status << type << body << QStringLiteral("CheckBalans") << kind
                            << pattern;
    };
    // Rows where the text arrives but cannot be read as a 32-bit integer by Login.
    const auto intFails = [&](const char* name, const QByteArray& body, const QString& pattern) {
        QTest::newRow(name) << 200 << xml << body << QStringLiteral("Login")
                            << QStringLiteral("number") << pattern;
    };

    // The result element.
    ok("single child, whatever its name",
       response("<whatever xsi:type=\"xsd:string\">12.50</whatever>"), "CheckBalans", "12.50");
    // With two children, the one named Return wins regardless of letter case.
    ok("of two, the one named Return in another case", response("<a>1</a><rEtUrN>2</rEtUrN>"),
       "CheckBalans", "2");
    // With several candidates, the first named Result or Return wins, so "result" beats the
    // "return" after it.
    ok("of three, the first named Result or Return",
       response("<a>1</a><result>2</result><return>3</return>"), "CheckBalans", "2");
    // The message quotes the whole received XML. The envelope's newline after the declaration is
    // why answer() matches with dots that also match newlines.
    fails("two children, neither named Result nor Return", 200, xml, response("<a>1</a><b>2</b>"),
          "convert",
          "^No element matching the function's return was found in the received XML: "
          "<\\?xml .*<a>1</a><b>2</b>.*</SOAP-ENV:Envelope>$");
    fails("response element without children", 200, xml, response(""), "convert",
          "^No element matching the function's return was found");
    fails("empty Body", 200, xml, envelope(""), "convert",
          "^No element matching the function's return was found");

    // Values.
    ok("int", response("<return xsi:type=\"xsd:int\">-7</return>"), "Login", "-7");
    // Whitespace around an integer is ignored.
    ok("int with whitespace around it", response("<return> 42\n</return>"), "Login", "42");
    // The character references keep the carriage return, so "\r\n" arrives intact.
    ok("carriage return kept", response("<return>17&#13;&#10;EURUSD BUY</return>"), "CheckBalans",
       "17\r\nEURUSD BUY");
    ok("escaped text", response("<return>a &lt;b&gt; &amp; c</return>"), "CheckBalans",
       "a <b> & c");
    ok("type in the 1999 schema-instance namespace",
       response("<return xsi:type=\"xsd:string\">7</return>", kXsi1999), "CheckBalans", "7");
    // replace() adds xsi:nil to the result element. A nil string reads as empty.
    ok("nil in the 1999 schema-instance namespace",
       response("<return>x</return><other/>", kXsi1999)
           .replace("<return>", "<return xsi:nil=\"true\">"),
       "CheckBalans", "");
    // "1" counts as true, and a nil integer reads as 0.
    ok("nil int in the 2000/10 schema-instance namespace",
       response("<return xsi:nil=\"1\"/>", kXsi2000), "Login", "0");
    // nil in a foreign namespace is an ordinary attribute, so the value 9 is read.
    ok("nil in a foreign namespace is only an attribute",
       response("<return xmlns:f=\"urn:other\" f:nil=\"true\">9</return>"), "Login", "9");
    intFails("int that is not a decimal number", response("<return>12abc</return>"),
             "^'12abc' is not a valid integer value$");
    // 2147483648 is 2^31, one more than the largest 32-bit signed integer.
    intFails("int out of the 32-bit range", response("<return>2147483648</return>"),
             "^'2147483648' is not a valid integer value$");
    intFails("empty int", response("<return/>"), "^'' is not a valid integer value$");
    intFails("hexadecimal int", response("<return>0x10</return>"),
             "^'0x10' is not a valid integer value$");

    // Envelope variants.
    ok("Header before the Body",
       envelope("").replace("<SOAP-ENV:Body>",
                            "<SOAP-ENV:Header><h>x</h></SOAP-ENV:Header><SOAP-ENV:Body>"
                            "<r><return>v</return></r>"),
       "CheckBalans", "v");
    // Element names are matched by namespace, not by prefix. The child with the empty default
    // namespace is still a candidate.
    ok("other prefixes and a default namespace",
       "<Envelope xmlns=\"" + kEnvNs +
           "\"><Body><m:R xmlns:m=\"urn:m\"><Return xmlns=\"\">v"
           "</Return><x xmlns=\"\"/></m:R></Body></Envelope>",
       "CheckBalans", "v");
    // A 500 status without a Fault is read as a normal answer.
    QTest::newRow("status 500 without a Fault is read")
        << 500 << xml << response("<return>5</return>") << "CheckBalans" << QString() << "5";
    // Only the bare types are refused, so a parameter lets an envelope through.
    QTest::newRow("text/html with a charset is read")
        << 200 << QByteArray("text/html; charset=UTF-8") << response("<r>5</r>") << "CheckBalans"
        << QString() << "5";
    // Case and the missing space before charset do not matter. The parameter alone lets the body
    // through.
    QTest::newRow("Text/Plain with a charset is read")
        << 200 << QByteArray("Text/Plain;charset=utf-8") << response("<r>6</r>") << "CheckBalans"
        << QString() << "6";
    QTest::newRow("application/soap+xml is read")
        << 200 << QByteArray("application/soap+xml") << response("<r>5</r>") << "CheckBalans"
        << QString() << "5";

    // Failures.
    fails("status 500 with a Fault", 500, xml, fault("Сервис недоступен"), "fault",
          "^Сервис недоступен$");
    fails("status 200 with a Fault", 200, xml, fault("a &lt;b&gt;"), "fault", "^a <b>$");
    // HTTP failures read "Reason (code) - 'endpoint'".
    fails("status 404", 404, "text/html", "<html>gone</html>", "http",
          "^Not Found \\(404\\) - " + endpointPattern() + "$");
    // A redirect is reported, not followed, even with a valid envelope in its body.
    fails("status 302, not followed", 302, xml, response("<r>5</r>"), "http",
          "^Found \\(302\\) - " + endpointPattern() + "$");
    fails("status 503", 503, xml, "", "http",
          "^Service Unavailable \\(503\\) - " + endpointPattern() + "$");
    // The bare text/html type is refused even with status 200.
    fails("status 200, text/html", 200, "text/html", "<html>hello</html>", "http",
          "^Received content of invalid Content-Type setting: text/html - SOAP "
          "expects \"text/xml\"$");
    fails("status 500, TEXT/PLAIN", 500, "TEXT/PLAIN", fault("x"), "http",
          "^Received content of invalid Content-Type setting: TEXT/PLAIN - SOAP expects");
    // XML errors end with the line and column where reading stopped.
    fails("not XML", 200, xml, "Fatal error: no database", "xml", ".+ \\(line 1, column \\d+\\)$");
    fails("truncated XML", 200, xml, response("<return>1</return>").chopped(12), "xml",
          ".+ \\(line \\d+, column \\d+\\)$");
    fails("empty body", 200, xml, "", "xml", ".+");
    // The root must be Envelope in the SOAP 1.1 namespace, and the message names what was found in
    // {namespace}name form.
    fails("wrong root element", 200, xml, "<html><body>hello</body></html>", "convert",
          "^Expected the root element "
          "\\{http://schemas.xmlsoap.org/soap/envelope/\\}Envelope, found html$");
    // A SOAP 1.2 envelope is refused as a wrong root, not read.
    fails("SOAP 1.2 envelope", 200, xml,
          "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
          "convert", "found \\{http://www.w3.org/2003/05/soap-envelope\\}Envelope$");
    // mid() drops envelope()'s declaration and newline, so the document keeps a single declaration
    // ahead of the DOCTYPE.
    fails("DOCTYPE", 200, xml,
          "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY big \"12.50\">]>" +
              response("<return>&big;</return>")
                  .mid(QByteArray("<?xml version=\"1.0\" "
                                  "encoding=\"utf-8\"?>\n")
                           .size()),
          "xml", "document type declaration");

    // Hostile shapes, refused before they cost more than one linear look.
    // Envelope, Body, response and result are four levels.
    ok("64 levels are read", response("<return>" + nested(60, "v") + "</return>"), "CheckBalans",
       "v");
    // 61 levels plus the four outer ones is 65, one past the limit.
    fails("65 levels are refused", 200, xml, response("<return>" + nested(61, "v") + "</return>"),
          "xml", "^The document is nested deeper than 64 elements \\(line 2, column \\d+\\)$");
    fails("60,000 levels in the result", 200, xml,
          response("<return>" + nested(60'000, "v") + "</return>"), "xml",
          "^The document is nested deeper than 64 elements");
    fails("60,000 levels in the Body", 200, xml, envelope(nested(60'000, "v")), "xml",
          "^The document is nested deeper than 64 elements");
    // Envelope, Body, Fault and faultstring are four levels, and 60 more reach exactly 64. The
    // markup inside faultstring is flattened, so "a", "v" and "b" give "avb".
    fails("60 levels inside faultstring are its text", 500, xml,
          faultWith("faultstring", "a" + nested(60, "v") + "b"), "fault", "^avb$");
    // Every Fault field is held to the same depth limit.
    for (const char* field : {"faultcode", "faultstring", "faultactor", "detail"}) {
        const QByteArray name = "60,000 levels in " + QByteArray(field);
        fails(name.constData(), 500, xml, faultWith(field, nested(60'000, "v")), "xml",
              "^The document is nested deeper than 64 elements");
    }
    // Attribute values containing =, > and / must not throw off the counting. Exactly 256
    // attributes are still accepted.
    ok("256 attributes whose values hold =, > and /",
       response("<return" + attributes(256, "a=b>/") + ">v</return>"), "CheckBalans", "v");
    fails("257 attributes are refused", 200, xml,
          response("<return" + attributes(257) + ">v</return>"), "xml",
          "^An element has more than 256 attributes \\(line 2, column \\d+\\)$");
    fails("60,000 attributes on the result", 200, xml,
          response("<return" + attributes(60'000) + ">v</return>"), "xml",
          "^An element has more than 256 attributes");
    // The self-closing element sits in the Header, so the limit applies before the Body is
    // reached.
    fails("60,000 attributes on an empty element in the Header", 200, xml,
          envelope("").replace("<SOAP-ENV:Body>",
                               QByteArray("<SOAP-ENV:Header><h" + attributes(60'000) +
                                          "/></SOAP-ENV:Header><SOAP-ENV:Body>")),
          "xml", "^An element has more than 256 attributes");
    // The envelope declares three prefixes and the response element one.
    ok("256 namespace declarations in scope are read",
       response("<return>" + nestedDeclarations(21, 12) + "</return>"), "CheckBalans", "v");
    // 25 × 12 = 300 declarations, plus the four from the envelope and response, well past 256.
    fails("300 namespace declarations in scope are refused", 200, xml,
          response("<return>" + nestedDeclarations(25, 12) + "</return>"), "xml",
          "^More than 256 namespace declarations are in scope");
    // Comments, CDATA and processing instructions add no levels, attributes or declarations. The
    // CDATA text is kept: 300 copies of "<b x=1>" followed by "v".
    ok("markup in comments, CDATA and instructions counts for nothing",
       response("<return><!--" + nested(100, "v") + "--><![CDATA[" +
                QByteArray("<b x=1>").repeated(300) + "]]><?pi " + nested(100, "v") +
                "?>v</return>"),
       "CheckBalans", QString(QStringLiteral("<b x=1>").repeated(300) + u'v'));
    // The byte order mark and declared encoding are honoured, so Cyrillic text arrives intact.
    ok("UTF-16", inUtf16(response("<return>Привет</return>")), "CheckBalans", "Привет");
    // The depth limit also holds for UTF-16 input.
    fails("65 levels in UTF-16", 200, xml,
          inUtf16(response("<return>" + nested(61, "v") + "</return>")), "xml",
          "^The document is nested deeper than 64 elements");
}

// Serves the row's reply, then calls through a fresh port. Login's integer is turned into text, so
// success is compared as a string.
void TestSoapAnswers::answer() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    QFETCH(QString, expected);

    m_responder.setReply({status, contentType, body, false});
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    const Outcome outcome = outcomeOf([&] {
        return operation == u"Login"
                   ? QString::number(port->Login(QStringLiteral("demo"), QStringLiteral("pw")))
                   : port->CheckBalans(QStringLiteral("demo"), QStringLiteral("pw"));
    });

    QCOMPARE(outcome.kind, failure);
    if (failure.isEmpty()) {
        QCOMPARE(outcome.text, expected);
    } else {
        // Dots must match newlines because messages can quote multi-line XML.
        const QRegularExpression pattern(expected, QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(pattern.match(outcome.text).hasMatch(), qPrintable(outcome.text));
    }
}

// Beyond the message, the raised exception keeps the fault code and actor. Its detail is XML that
// starts with the detail element itself, keeping the child's namespace and attributes.
void TestSoapAnswers::faultKeepsCodeActorAndDetail() {
    m_responder.setReply(
        {500, "text/xml",
         envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                  "<faultstring>Bad login</faultstring><faultactor>urn:gate</faultactor>"
                  "<detail><e:why xmlns:e=\"urn:e\" code=\"7\">no such user</e:why></detail>"
                  "</SOAP-ENV:Fault>"),
         false});
    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    try {
        port->Login(QStringLiteral("demo"), QStringLiteral("pw"));
        QFAIL("the Fault was not raised");
    } catch (const ERemotableException& e) {
        QCOMPARE(e.message(), QStringLiteral("Bad login"));
        QCOMPARE(e.faultCode(), QStringLiteral("SOAP-ENV:Client"));
        QCOMPARE(e.faultActor(), QStringLiteral("urn:gate"));

        QXmlStreamReader detail(e.detail());
        QVERIFY(detail.readNextStartElement());
        QCOMPARE(detail.name(), QStringLiteral("detail"));
        QVERIFY(detail.readNextStartElement());
        QCOMPARE(detail.name(), QStringLiteral("why"));
        QCOMPARE(detail.namespaceUri(), QStringLiteral("urn:e"));
        QCOMPARE(detail.attributes().value(QStringLiteral("code")), QStringLiteral("7"));
        QCOMPARE(detail.readElementText(), QStringLiteral("no such user"));
    }
}

// Status lines that no HTTP server library would write as they stand.
void TestSoapAnswers::reasonPhraseAsSent_data() {
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a reason of its own")
        << QByteArray("HTTP/1.1 418 Short and stout") << "Short and stout";
    // The trailing space is present, but the reason after it is empty.
    QTest::newRow("empty reason after the space") << QByteArray("HTTP/1.1 404 ") << "";
    QTest::newRow("no reason and no space") << QByteArray("HTTP/1.1 503") << "";
}

// A raw responder for this row only, with a second environment pointing the client at its port.
void TestSoapAnswers::reasonPhraseAsSent() {
    QFETCH(QByteArray, statusLine);
    QFETCH(QString, reason);
    RawStatusResponder server(statusLine);
    QVERIFY(server.port() != 0);
    ScopedEnvironment environment;
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    environment.serviceAt(host);

    const auto port = GetHalvecorPortType(false, QString(), &HTTPRIO1);
    QVERIFY(port);
    const Outcome outcome =
        outcomeOf([&] { return port->CheckBalans(QStringLiteral("demo"), QStringLiteral("pw")); });
    QCOMPARE(outcome.kind, QStringLiteral("http"));
    QCOMPARE(outcome.text, QStringLiteral("%1 (%2) - 'http://%3/soap/halvecor.php'")
                               .arg(reason, QString::fromLatin1(statusLine.mid(9, 3)), host));
}

QTEST_GUILESS_MAIN(TestSoapAnswers)
#include "test_soap_answers.moc"
