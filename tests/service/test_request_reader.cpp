// How the reference service reads a request body, hostile ones included: each
// is refused with a clear message, in one linear look, or read in full.

#include "tests/support/xml_shapes.h"
#include "tools/signal-service/soap_wire.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray request(const QByteArray& inBody) {
    return "<?xml version=\"1.0\"?>\n<soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           inBody + "</soap:Body></soap:Envelope>";
}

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
};

void TestRequestReader::read_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("login"); // what is read, when it is read
    QTest::addColumn<QString>("error"); // a pattern of the refusal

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
    refuses("60,000 levels inside login", login(nested(60'000, "demo")),
            "nested deeper than 64 elements");
    refuses("60,000 levels inside the Body", request(nested(60'000, "demo")),
            "nested deeper than 64 elements");
    reads("256 attributes", login("demo", attributes(255)), "demo"); // and xmlns:m
    refuses("257 attributes", login("demo", attributes(256)),
            "^The request is refused: An element has more than 256 attributes");
    refuses("80,000 attributes", login("demo", attributes(80'000)), "more than 256 attributes");
    refuses("80,000 attributes on an empty element",
            request("<m:Login xmlns:m=\"urn:m\"><x" + attributes(80'000) + "/></m:Login>"),
            "more than 256 attributes");
    reads("a login of 4096 characters", login(QByteArray(4096, 'x')), QString(4096, u'x'));
    refuses("a login of 4097 characters", login(QByteArray(4097, 'x')),
            "^Parameter 'login' is longer than 4096 characters$");
    refuses("a login of 4097 characters in pieces", login(nested(10, QByteArray(4097, 'x'))),
            "^Parameter 'login' is longer than 4096 characters$");
    refuses("DOCTYPE", "<!DOCTYPE x [<!ENTITY e \"demo\">]>" + login("&e;").mid(21),
            "document type declaration");
}

void TestRequestReader::read() {
    QFETCH(QByteArray, body);
    QFETCH(QString, login);
    QFETCH(QString, error);
    try {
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

QTEST_GUILESS_MAIN(TestRequestReader)
#include "test_request_reader.moc"
