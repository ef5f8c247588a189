#pragma once

#include <QByteArray>
#include <QString>

// What came back for one request, as the transport received it.
struct HttpReply {
    int status = 0;
    QByteArray reasonPhrase; // "Not Found"
    QByteArray contentType;  // the Content-Type header, empty when absent
    QByteArray body;
};

// The result element of an answer.
struct SoapResult {
    QString text;     // character references kept: "&#13;" gives a CR
    bool nil = false; // xsi:nil was true
};

// Reads an answer to a call posted to endpoint. A pure function of its
// arguments, so it can be fed anything: throws ESOAPHTTPException (HTTP status
// or content type), ERemotableException (a SOAP Fault), EXmlParseError (not
// well-formed, or a DOCTYPE) or ESOAPConvertError (not a SOAP envelope, no
// result element).
SoapResult readSoapResponse(const HttpReply& reply, const QString& endpoint);

// The value of an int result: a decimal 32-bit integer, else EConvertError.
// A nil result reads as 0.
qint32 intResult(const SoapResult& result);

// The value of a string result; a nil result reads as empty text.
QString stringResult(const SoapResult& result);
