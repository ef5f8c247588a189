// How the reference service reads a request body, hostile ones included: each
// is refused with a clear message, in one linear look, or read in full.

#include "tests/support/xml_shapes.h"
#include "tools/signal-service/expat_request_reader.h"
#include "tools/signal-service/soap_wire.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray request(const QByteArray& inBody) {
    return "<?xml version=\"1.0\"?>\n<soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           inBody + "</soap:Body></soap:Envelope>";
}

// The xmlns:m declaration is itself an attribute of Login, so attributes(255) plus it makes 256.
QByteArray login(const QByteArray& loginContent, const QByteArray& attributes = "") {
    return request("<m:Login xmlns:m=\"urn:m\"" + attributes + "><login>" + loginContent +
                   "</login><pass>secret</pass></m:Login>");
}

} // namespace

class TestRequestReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void bothParsersReadAlike_data();
    void bothParsersReadAlike();
};

void TestRequestReader::read_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("login"); // what is read, when it is read
    // A regular expression searched in the message, anchored only where it starts with ^ or ends
    // with $.
    QTest::addColumn<QString>("error"); // a pattern of the refusal

    // Exactly one of login and error is set in each row: reads() must parse, refuses() must throw.
    const auto reads = [](const char* name, const QByteArray& body, const QString& value) {
        QTest::newRow(name) << body << value << QString();
    };
    const auto refuses = [](const char* name, const QByteArray& body, const QString& pattern) {
        QTest::newRow(name) << body << QString() << pattern;
    };

    reads("plain", login("demo"), "demo");
    // Envelope, Body, operation and parameter are four levels.
    reads("64 levels, the text of each", login("de" + nested(60, "m") + "o"), "demo");
    refuses("65 levels", login(nested(61, "demo")),
            "^The request is refused: The document is nested deeper than 64 elements "
            "\\(line 2, column \\d+\\)$");
    // Very deep input must meet the depth refusal, both inside a parameter and directly under
    // Body.
    refuses("60,000 levels inside login", login(nested(60'000, "demo")),
            "nested deeper than 64 elements");
    refuses("60,000 levels inside the Body", request(nested(60'000, "demo")),
            "nested deeper than 64 elements");
    reads("256 attributes", login("demo", attributes(255)), "demo"); // and xmlns:m
    refuses("257 attributes", login("demo", attributes(256)),
            "^The request is refused: An element has more than 256 attributes");
    refuses("80,000 attributes", login("demo", attributes(80'000)), "more than 256 attributes");
    // The attribute limit applies to a self-closed element as well as to Login.
    refuses("80,000 attributes on an empty element",
            request("<m:Login xmlns:m=\"urn:m\"><x" + attributes(80'000) + "/></m:Login>"),
            "more than 256 attributes");
    reads("a login of 4096 characters", login(QByteArray(4096, 'x')), QString(4096, u'x'));
    // 4096 is accepted and 4097 refused, so the limit is inclusive.
    refuses("a login of 4097 characters", login(QByteArray(4097, 'x')),
            "^Parameter 'login' is longer than 4096 characters$");
    // The text in nested elements is joined, so the 4097 characters are still one parameter too
    // long.
    refuses("a login of 4097 characters in pieces", login(nested(10, QByteArray(4097, 'x'))),
            "^Parameter 'login' is longer than 4096 characters$");
    // mid(21) drops the 21-character XML declaration so the DOCTYPE can come first; the entity
    // must be refused, not expanded into "demo".
    refuses("DOCTYPE", "<!DOCTYPE x [<!ENTITY e \"demo\">]>" + login("&e;").mid(21),
            "document type declaration");
}

void TestRequestReader::read() {
    QFETCH(QByteArray, body);
    QFETCH(QString, login);
    QFETCH(QString, error);
    try {
        // A refusal arrives as SoapRequestError; reaching the checks below with an expected error
        // fails the row.
        const SoapRequest call = parseSoapRequest(body);
        QVERIFY2(error.isEmpty(), "the request was read");
        QCOMPARE(call.operation, QStringLiteral("Login"));
        QCOMPARE(call.parameters.value(QStringLiteral("login")), login);
        QCOMPARE(call.parameters.value(QStringLiteral("pass")), QStringLiteral("secret"));
    } catch (const SoapRequestError& e) {
        const QString message = QString::fromStdString(e.what());
        QVERIFY2(!error.isEmpty(), qPrintable(message));
        QVERIFY2(QRegularExpression(error).match(message).hasMatch(), qPrintable(message));
    }
}

namespace {

// "operation ns {name=value, ...}", parameters in name order.
QString described(const SoapRequest& call) {
    QStringList parameters;
    for (auto it = call.parameters.cbegin(); it != call.parameters.cend(); ++it)
        parameters.append(it.key() + u'=' + it.value());
    // Sorting makes the text independent of the order in which the container yields the
    // parameters.
    parameters.sort();
    return call.operation + u' ' + call.namespaceUri + u" {" + parameters.join(u", ") + u'}';
}

// What the service makes of a body: the call, or "refused: reason".
QString readBy(SoapRequest (*parse)(const QByteArray&), const QByteArray& body) {
    // A refusal is turned into text, so results and refusals from the two parsers compare as plain
    // strings.
    try {
        return described(parse(body));
    } catch (const SoapRequestError& e) {
        return QStringLiteral("refused: ") + QString::fromStdString(e.what());
    }
}

// The optional declaration goes before the envelope, which is how the Latin-1, windows-1251 and
// XML 1.1 rows set their encoding or version.
QByteArray envelope(const QByteArray& inside, const QByteArray& declaration = "") {
    return declaration + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           inside + "</s:Envelope>";
}

QByteArray call(const QByteArray& parameters) {
    return envelope("<s:Body><m:Login xmlns:m=\"urn:m\">" + parameters + "</m:Login></s:Body>");
}

QByteArray utf16(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    // A byte order mark, then the UTF-16 code units as they lie in memory.
    return QByteArray("\xff\xfe") +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Expat reads what it can and QXmlStreamReader the rest; a call reads the
// same whichever parser took it, and what expat leaves is refused as before.
void TestRequestReader::bothParsersReadAlike_data() {
    QTest::addColumn<QByteArray>("body");
    // Whether the expat reader returns the call itself; false means the body is left to the Qt
    // reader.
    QTest::addColumn<bool>("byExpat");

    const auto row = [](const char* name, const QByteArray& body, bool byExpat) {
        QTest::newRow(name) << body << byExpat;
    };
    row("as the client sends it",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
        "<ns1:CheckSignal xmlns:ns1=\"urn:halvecor\"><login xsi:type=\"xsd:string\">demo</login>"
        "<pass xsi:type=\"xsd:string\">pw</pass><lastid xsi:type=\"xsd:int\">7</lastid>"
        "</ns1:CheckSignal></SOAP-ENV:Body></SOAP-ENV:Envelope>",
        true);
    row("default namespaces",
        "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>"
        "<Login xmlns=\"urn:d\"><login>a</login></Login></Body></Envelope>",
        true);
    row("an operation in no namespace",
        envelope("<s:Body><Login><login>a</login></Login></s:Body>"), true);
    row("a header first, and more after the operation",
        envelope("<s:Header><x>1</x></s:Header><s:Body><Login><login>a</login></Login>"
                 "<Other><login>b</login></Other></s:Body>"),
        true);
    // Found by the fuzzer: the sibling's children were read as parameters.
    row("other parameters in an element after the operation",
        envelope("<s:Body><Login><login>a</login></Login><Other><pass>b</pass></Other></s:Body>"),
        true);
    // CDATA, entity and character references, a comment and a child element must join into the
    // same text in both readers.
    row("text in pieces",
        call("<login>d<![CDATA[<e>]]>&amp;&#x41;&#13;<!-- no --><b>m</b>o</login>"), true);
    row("line ends", call("<login>a\r\nb\rc</login>"), true);
    row("the first of two parameters", call("<login>one</login><login>two</login>"), true);
    row("text beside the parameters", call("before<login>a</login>after"), true);
    row("parameters of a namespace", call("<p:login xmlns:p=\"urn:p\">a</p:login>"), true);
    row("an empty parameter", call("<login/><pass></pass>"), true);
    // 4096 characters of three bytes each (12288 bytes) are accepted, so the limit counts
    // characters, not bytes.
    row("4096 characters of three bytes",
        call("<login>" + QByteArray("\xe2\x82\xac").repeated(4096) + "</login>"), true);
    // Over-long text is left by expat, and parseSoapRequest must then refuse it exactly as the Qt
    // reader does.
    row("4097 characters", call("<login>" + QByteArray(4097, 'x') + "</login>"), false);
    row("4097 characters of three bytes",
        call("<login>" + QByteArray("\xe2\x82\xac").repeated(4097) + "</login>"), false);
    row("Latin-1",
        envelope("<s:Body><m:Login xmlns:m=\"urn:m\"><login>caf\xe9</login></m:Login></s:Body>",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
        true);
    row("UTF-16", utf16(call("<login>\xd0\xb4\xd0\xb5\xd0\xbc\xd0\xbe</login>")), true);
    // Expat does not take this encoding, so the Qt reader must read it.
    row("windows-1251",
        envelope(
            "<s:Body><m:Login xmlns:m=\"urn:m\"><login>\xe4\xe5\xec\xee</login></m:Login></s:Body>",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"),
        false);
    row("XML 1.1", envelope("<s:Body><Login/></s:Body>", "<?xml version=\"1.1\"?>"), false);
    row("two bodies",
        envelope("<s:Body><A><login>a</login></A></s:Body><s:Body><B><pass>b</pass></B></s:Body>"),
        false);
    row("an empty body", envelope("<s:Body/>"), false);
    row("no envelope", "<Envelope><Body><Login/></Body></Envelope>", false);
    row("not well-formed", call("<login>a</pass>"), false);
    row("an unbound prefix", call("<p:login>a</p:login>"), false);
    row("a body in another namespace",
        "<s:Envelope xmlns:s=\"urn:other\"><s:Body><Login/></s:Body></s:Envelope>", false);
}

void TestRequestReader::bothParsersReadAlike() {
    QFETCH(QByteArray, body);
    QFETCH(bool, byExpat);
    // Checks which reader took the body, apart from whether the result is right.
    QCOMPARE(readRequestWithExpat(body, 4096).has_value(), byExpat);
    const QString byQt = readBy(&parseSoapRequestWithQt, body);
    // The combined reader must match the Qt reader exactly, in both the parameters read and the
    // refusal text.
    QCOMPARE(readBy(&parseSoapRequest, body), byQt);
    // A body that expat reads must not be one the Qt reader refuses.
    if (byExpat)
        QVERIFY2(!byQt.startsWith(u"refused"), qPrintable(byQt));
}

QTEST_GUILESS_MAIN(TestRequestReader)
#include "test_request_reader.moc"
