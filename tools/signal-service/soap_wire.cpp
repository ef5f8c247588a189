#include "soap_wire.h"

#include "expat_request_reader.h"
#include "xml/bounded_xml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <deque>

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Logins, passwords and contact fields are short; a longer value is an attack
// on whatever hashes or stores it.
constexpr qsizetype kMaxParameterLength = 4096;

bool isEnvelopeElement(const QXmlStreamReader& xml, QStringView name) {
    return xml.namespaceUri() == kEnvelopeNs && xml.name() == name;
}

// The text of a parameter, bounded: no parameter of the five operations is
// anywhere near this long.
QString readText(QXmlStreamReader& xml, const QString& name) {
    std::optional<QString> text = halvecor::readNestedText(xml, kMaxParameterLength);
    if (!text)
        throw SoapRequestError(QStringLiteral("Parameter '%1' is longer than %2 characters")
                                   .arg(name, QString::number(kMaxParameterLength)));
    return *text;
}

void readOperation(QXmlStreamReader& xml, SoapRequest& request) {
    request.operation = xml.name().toString();
    request.namespaceUri = xml.namespaceUri().toString();
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString value = readText(xml, name);
        if (!request.parameters.contains(name))
            request.parameters.insert(name, value);
    }
}

void readBody(QXmlStreamReader& xml, SoapRequest& request) {
    if (!xml.readNextStartElement())
        return; // an empty Body
    readOperation(xml, request);
    while (xml.readNextStartElement())
        xml.skipCurrentElement();
}

// A parser folds a literal CR into a line feed; a character reference keeps it.
void writeText(QXmlStreamWriter& xml, const QString& text) {
    const QStringList pieces = text.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces[i]);
    }
}

void startEnvelope(QXmlStreamWriter& xml) {
    xml.writeStartDocument();
    xml.writeNamespace(kEnvelopeNs, QStringLiteral("SOAP-ENV"));
    xml.writeNamespace(kEncodingNs, QStringLiteral("SOAP-ENC"));
    xml.writeNamespace(kXsdNs, QStringLiteral("xsd"));
    xml.writeNamespace(kXsiNs, QStringLiteral("xsi"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeAttribute(kEnvelopeNs, QStringLiteral("encodingStyle"), kEncodingNs);
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
}

void endEnvelope(QXmlStreamWriter& xml) {
    xml.writeEndElement(); // Body
    xml.writeEndElement(); // Envelope
    xml.writeEndDocument();
}

// An answer's bytes around its return value: the same for every answer to
// one operation in one namespace, and written once per thread for the few
// shapes that clients use.
struct ResponseEnvelope {
    QString operation;
    QString namespaceUri;
    ResultType type;
    QByteArray head; // up to the return element's start tag, closed
    QByteArray tail; // from its end tag on
};

ResponseEnvelope writeResponseEnvelope(const SoapRequest& request, ResultType type) {
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startEnvelope(xml);
    const QString responseName = request.operation + QStringLiteral("Response");
    if (request.namespaceUri.isEmpty()) {
        xml.writeStartElement(responseName);
    } else {
        xml.writeCharacters(QString()); // declare ns1 on the response element itself
        xml.writeNamespace(request.namespaceUri, QStringLiteral("ns1"));
        xml.writeStartElement(request.namespaceUri, responseName);
    }
    xml.writeStartElement(QStringLiteral("return"));
    xml.writeAttribute(kXsiNs, QStringLiteral("type"),
                       type == ResultType::Int ? QStringLiteral("xsd:int")
                                               : QStringLiteral("xsd:string"));
    xml.writeCharacters(QString()); // closes the start tag
    const qsizetype valueAt = body.size();
    xml.writeEndElement(); // return
    xml.writeEndElement(); // response
    endEnvelope(xml);
    return {request.operation, request.namespaceUri, type, body.left(valueAt), body.mid(valueAt)};
}

const ResponseEnvelope& responseEnvelope(const SoapRequest& request, ResultType type) {
    // Namespaces are the client's choice: a few are kept, the oldest make room.
    constexpr std::size_t kKept = 8;
    thread_local std::deque<ResponseEnvelope> kept;
    for (const ResponseEnvelope& envelope : kept) {
        if (envelope.type == type && envelope.operation == request.operation &&
            envelope.namespaceUri == request.namespaceUri)
            return envelope;
    }
    if (kept.size() == kKept)
        kept.pop_back();
    kept.push_front(writeResponseEnvelope(request, type));
    return kept.front();
}

SoapRequest readWithQt(const QByteArray& body) {
    QXmlStreamReader xml(body);
    while (!xml.atEnd() && !xml.isStartElement()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            throw SoapRequestError(
                QStringLiteral("A SOAP message must not contain a document type declaration"));
    }
    SoapRequest request;
    bool envelope = false;
    if (xml.isStartElement() && isEnvelopeElement(xml, u"Envelope")) {
        envelope = true;
        while (xml.readNextStartElement()) {
            if (isEnvelopeElement(xml, u"Body"))
                readBody(xml, request);
            else
                xml.skipCurrentElement();
        }
    }
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        throw SoapRequestError(QStringLiteral("The request is not well-formed XML: %1 (line %2)")
                                   .arg(xml.errorString(), QString::number(xml.lineNumber())));
    if (!envelope)
        throw SoapRequestError(QStringLiteral("The request is not a SOAP 1.1 envelope"));
    if (request.operation.isEmpty())
        throw SoapRequestError(QStringLiteral("The request body names no operation"));
    return request;
}

} // namespace

SoapRequest parseSoapRequest(const QByteArray& body) {
    // The shape is looked at before either parser sees the body: see bounded_xml.h.
    if (const auto breach = halvecor::checkXmlShape(body))
        throw SoapRequestError(QStringLiteral("The request is refused: %1").arg(breach->message()));
    if (std::optional<SoapRequest> quick = readRequestWithExpat(body, kMaxParameterLength))
        return std::move(*quick);
    return readWithQt(body);
}

SoapRequest parseSoapRequestWithQt(const QByteArray& body) {
    if (const auto breach = halvecor::checkXmlShape(body))
        throw SoapRequestError(QStringLiteral("The request is refused: %1").arg(breach->message()));
    return readWithQt(body);
}

QByteArray writeSoapResponse(const SoapRequest& request, ResultType type, const QString& value) {
    const ResponseEnvelope& envelope = responseEnvelope(request, type);
    QByteArray body;
    QXmlStreamWriter xml(&body);
    writeText(xml, value);
    return envelope.head + body + envelope.tail;
}

QByteArray writeSoapFault(const QString& faultCode, const QString& faultString) {
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startEnvelope(xml);
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Fault"));
    xml.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("SOAP-ENV:") + faultCode);
    xml.writeStartElement(QStringLiteral("faultstring"));
    writeText(xml, faultString);
    xml.writeEndElement();
    xml.writeEndElement(); // Fault
    endEnvelope(xml);
    return body;
}
