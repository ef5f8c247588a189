#include "service/soap_request.h"

#include "service/soap_errors.h"

#include <QXmlStreamWriter>

namespace {

QString typeName(SoapType type) {
    return type == SoapType::Int ? QStringLiteral("xsd:int") : QStringLiteral("xsd:string");
}

// A parser folds a literal CR into a line feed, so CR travels as a character
// reference and reaches the service unchanged.
void writeText(QXmlStreamWriter& xml, const QString& text) {
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        xml.writeCharacters(text.mid(from, cr - from));
        xml.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    xml.writeCharacters(text.mid(from));
}

} // namespace

QByteArray writeSoapRequest(const SoapCall& call, const QString& namespaceUri) {
    const QString env = QString::fromLatin1(SoapNs::Envelope);
    const QString xsi = QString::fromLatin1(SoapNs::Xsi2001);

    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument(QStringLiteral("1.0"));

    xml.writeNamespace(env, QStringLiteral("SOAP-ENV"));
    xml.writeStartElement(env, QStringLiteral("Envelope"));
    xml.writeNamespace(QString::fromLatin1(SoapNs::Xsd2001), QStringLiteral("xsd"));
    xml.writeNamespace(xsi, QStringLiteral("xsi"));
    xml.writeNamespace(QString::fromLatin1(SoapNs::Encoding), QStringLiteral("SOAP-ENC"));

    xml.writeStartElement(env, QStringLiteral("Body"));
    xml.writeAttribute(env, QStringLiteral("encodingStyle"), QString::fromLatin1(SoapNs::Encoding));

    // Closing the Body's start tag first makes NS1 the operation element's own
    // declaration rather than one more on the Body.
    xml.writeCharacters(QString());
    xml.writeNamespace(namespaceUri, QStringLiteral("NS1"));
    xml.writeStartElement(namespaceUri, call.operation);
    for (const SoapParameter& parameter : call.parameters) {
        xml.writeStartElement(parameter.name);
        xml.writeAttribute(xsi, QStringLiteral("type"), typeName(parameter.type));
        writeText(xml, parameter.text);
        xml.writeEndElement();
        if (xml.hasError())
            throw ESOAPConvertError(
                QStringLiteral("The value of parameter '%1' of %2 contains a character that "
                               "cannot be sent in XML")
                    .arg(parameter.name, call.operation));
    }
    xml.writeEndElement(); // operation
    xml.writeEndElement(); // Body
    xml.writeEndElement(); // Envelope
    xml.writeEndDocument();
    return body;
}
