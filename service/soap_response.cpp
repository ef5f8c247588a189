/*
 * Turns one HTTP reply into a call's result. The status and content type are checked first, and
 * the body's shape is bounded before parsing. One AnswerParser pass then records the root, any
 * Fault and the response element's children, and readSoapResponse decides from these which
 * exception to throw or which child to return. intResult and stringResult convert the chosen text,
 * reading nil as 0 or as empty.
 */
#include "service/soap_response.h"

#include "service/soap_call.h"
#include "service/soap_errors.h"
#include "xml/bounded_xml.h"

#include <QList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kEnvelopeNs = QString::fromLatin1(SoapNs::Envelope);

// The schema-instance namespaces an answer may use for xsi:nil and xsi:type:
// older services still write the 1999 or 2000/10 drafts.
const QString kXsiNamespaces[] = {QString::fromLatin1(SoapNs::Xsi2001),
                                  QString::fromLatin1(SoapNs::Xsi2000),
                                  QString::fromLatin1(SoapNs::Xsi1999)};

// detail holds the whole detail element as XML text; the other fields hold their element's text.
struct Fault {
    QString code;
    QString string;
    QString actor;
    QString detail;
};

// One child of the response element, kept with its local name so chooseResult can pick among
// several.
struct Candidate {
    QString name;
    SoapResult value;
};

// What one pass over the document found.
struct Answer {
    bool rootIsEnvelope = false;
    QString rootName;
    bool hasFault = false;
    Fault fault;
    QList<Candidate> candidates; // the child elements of the response element
};

void checkStatus(const HttpReply& reply, const QString& endpoint) {
    // Status 500 passes because SOAP 1.1 carries a Fault with it, and a status below 300,
    // including 0, is read as well. For example, 404 throws "Not Found (404) - '<endpoint>'".
    if (reply.status < 300 || reply.status == 500)
        return;
    // An empty reason phrase stays empty in the message.
    const QString reason = QString::fromLatin1(reply.reasonPhrase).trimmed();
    throw ESOAPHTTPException(
        QStringLiteral("%1 (%2) - '%3'").arg(reason, QString::number(reply.status), endpoint),
        reply.status);
}

void checkContentType(const HttpReply& reply) {
    // Only these two bare types are refused: "text/html; charset=utf-8" from a
    // server that labels its SOAP answers so is read.
    const QString type = QString::fromLatin1(reply.contentType);
    const QString bare = type.trimmed();
    // The comparison ignores case, so "Text/HTML" is refused too, while an absent header (empty)
    // is read.
    if (bare.compare(u"text/plain", Qt::CaseInsensitive) == 0 ||
        bare.compare(u"text/html", Qt::CaseInsensitive) == 0)
        throw ESOAPHTTPException(
            QStringLiteral("Received content of invalid Content-Type setting: %1 - SOAP expects "
                           "\"text/xml\"")
                .arg(type),
            reply.status);
}

bool isNil(const QXmlStreamAttributes& attributes) {
    for (const QString& ns : kXsiNamespaces) {
        // Each of the three namespaces is tried in turn. After trimming, only "true" or "1"
        // counts, so "TRUE" does not.
        const QString value = attributes.value(ns, QLatin1StringView("nil")).toString().trimmed();
        if (value == u"true" || value == u"1")
            return true;
    }
    return false;
}

bool isEnvelopeElement(const QXmlStreamReader& xml, QStringView localName) {
    return xml.namespaceUri() == kEnvelopeNs && xml.name() == localName;
}

class AnswerParser {
public:
    explicit AnswerParser(const QByteArray& body)
        : m_xml(body) {}

    Answer parse() {
        readProlog();
        if (m_xml.isStartElement()) {
            m_answer.rootName = m_xml.namespaceUri().isEmpty()
                                    ? m_xml.name().toString()
                                    : u'{' + m_xml.namespaceUri() + u'}' + m_xml.name();
            m_answer.rootIsEnvelope = isEnvelopeElement(m_xml, u"Envelope");
            if (m_answer.rootIsEnvelope)
                readEnvelope();
        }
        // Reading on to the end makes an error anywhere in the document, even after the parts
        // already used, throw EXmlParseError.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            throw EXmlParseError(QStringLiteral("%1 (line %2, column %3)")
                                     .arg(m_xml.errorString(), QString::number(m_xml.lineNumber()),
                                          QString::number(m_xml.columnNumber())));
        return m_answer;
    }

private:
    // Up to the root element. SOAP forbids a document type declaration, and
    // with it go entity definitions we would otherwise expand.
    void readProlog() {
        while (!m_xml.atEnd() && !m_xml.isStartElement()) {
            if (m_xml.readNext() == QXmlStreamReader::DTD)
                throw EXmlParseError(
                    QStringLiteral("A SOAP message must not contain a document type declaration"));
        }
    }

    void readEnvelope() {
        // Only Body children of the Envelope are read; Header and anything else is skipped whole.
        while (m_xml.readNextStartElement()) {
            if (isEnvelopeElement(m_xml, u"Body"))
                readBody();
            else
                m_xml.skipCurrentElement();
        }
    }

    void readBody() {
        if (!m_xml.readNextStartElement())
            return; // an empty Body
        // Only the Body's first child decides: a Fault there is read as the fault, and any other
        // element is taken as the response; later siblings are skipped.
        if (isEnvelopeElement(m_xml, u"Fault"))
            readFault();
        else
            readResponseElement();
        while (m_xml.readNextStartElement())
            m_xml.skipCurrentElement();
    }

    void readFault() {
        m_answer.hasFault = true;
        Fault& fault = m_answer.fault;
        while (m_xml.readNextStartElement()) {
            // Fault children are matched by local name whatever their namespace, and a repeated
            // one keeps its last value.
            const QStringView name = m_xml.name();
            if (name == u"faultcode")
                fault.code = readText();
            else if (name == u"faultstring")
                fault.string = readText();
            else if (name == u"faultactor")
                fault.actor = readText();
            else if (name == u"detail")
                fault.detail = copyElement();
            else
                m_xml.skipCurrentElement();
        }
    }

    // The response element's name is not looked at; only its children count.
    void readResponseElement() {
        while (m_xml.readNextStartElement()) {
            Candidate candidate;
            candidate.name = m_xml.name().toString();
            // The attributes are read before readText, which moves the reader past the element.
            candidate.value.nil = isNil(m_xml.attributes());
            candidate.value.text = readText();
            m_answer.candidates.append(candidate);
        }
    }

    QString readText() { return *halvecor::readNestedText(m_xml); }

    // The current element and everything in it, as XML text.
    QString copyElement() {
        QString copy;
        QXmlStreamWriter writer(&copy);
        int depth = 0;
        // depth counts start tags from the current one, so the copy ends on the end tag that
        // closes it. For example, <detail><a/></detail> runs depth 1, 2, 1, 0 and stops after
        // </detail> is written; a reader error also stops it.
        while (!m_xml.hasError()) {
            writer.writeCurrentToken(m_xml);
            if (m_xml.isStartElement())
                ++depth;
            else if (m_xml.isEndElement() && --depth == 0)
                break;
            m_xml.readNext();
        }
        return copy;
    }

    QXmlStreamReader m_xml;
    Answer m_answer;
};

const Candidate* chooseResult(const QList<Candidate>& candidates) {
    // A single child is the result whatever its name. Among several, the first one named Result or
    // Return in any case wins, so <count/><return/> gives the return element. No children, or no
    // match, gives nullptr.
    if (candidates.size() == 1)
        return &candidates.front();
    for (const Candidate& candidate : candidates) {
        if (candidate.name.compare(u"Result", Qt::CaseInsensitive) == 0 ||
            candidate.name.compare(u"Return", Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

} // namespace

SoapResult readSoapResponse(const HttpReply& reply, const QString& endpoint) {
    // Status is checked before content type, so an HTML 404 page reports the 404 rather than its
    // type.
    checkStatus(reply, endpoint);
    checkContentType(reply);

    // The shape is looked at before the parser sees the body: see bounded_xml.h.
    if (const auto breach = halvecor::checkXmlShape(reply.body))
        throw EXmlParseError(breach->message());
    const Answer answer = AnswerParser(reply.body).parse();
    if (!answer.rootIsEnvelope)
        throw ESOAPConvertError(QStringLiteral("Expected the root element {%1}Envelope, found %2")
                                    .arg(kEnvelopeNs, answer.rootName.isEmpty()
                                                          ? QStringLiteral("none")
                                                          : answer.rootName));
    if (answer.hasFault)
        throw ERemotableException(answer.fault.string, answer.fault.code, answer.fault.actor,
                                  answer.fault.detail);
    const Candidate* result = chooseResult(answer.candidates);
    if (!result)
        throw ESOAPConvertError(
            QStringLiteral("No element matching the function's return was found in the "
                           "received XML: %1")
                .arg(QString::fromUtf8(reply.body)));
    return result->value;
}

qint32 intResult(const SoapResult& result) {
    if (result.nil)
        return 0;
    // xsd:int collapses surrounding whitespace; the rest must be a decimal number.
    const QString text = result.text.trimmed();
    // Only an optional leading sign followed by ASCII digits passes, so a lone "-", inner spaces
    // or "1e3" fail before toInt is reached.
    bool digits = !text.isEmpty();
    for (qsizetype i = 0; i < text.size() && digits; ++i) {
        const QChar c = text.at(i);
        digits =
            (c >= u'0' && c <= u'9') || (i == 0 && (c == u'-' || c == u'+') && text.size() > 1);
    }
    bool ok = false;
    // toInt also rejects values outside qint32: "2147483648" leaves ok false and throws.
    const qint32 value = digits ? text.toInt(&ok, 10) : 0;
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(result.text));
    return value;
}

QString stringResult(const SoapResult& result) {
    return result.nil ? QString() : result.text;
}
