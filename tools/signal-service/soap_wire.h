#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <stdexcept>

// A request that is not a SOAP 1.1 RPC message we can read.
class SoapRequestError : public std::runtime_error {
public:
    explicit SoapRequestError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// One SOAP 1.1 RPC call, read whatever prefixes the client chose.
struct SoapRequest {
    QString operation;                  // the operation element's local name
    QString namespaceUri;               // its namespace, echoed in the answer
    QHash<QString, QString> parameters; // by local name; the first of a name wins
};

// Throws SoapRequestError with the reason a request cannot be read. Expat
// reads what it can, QXmlStreamReader the rest and every refusal.
SoapRequest parseSoapRequest(const QByteArray& body);
// The same with QXmlStreamReader alone: what expat's reading must match.
SoapRequest parseSoapRequestWithQt(const QByteArray& body);

enum class ResultType { String, Int };

// The RPC/encoded answer: <ns1:OpResponse><return xsi:type="...">value</return>.
QByteArray writeSoapResponse(const SoapRequest& request, ResultType type, const QString& value);

// A SOAP Fault; faultCode is "Client" or "Server".
QByteArray writeSoapFault(const QString& faultCode, const QString& faultString);
