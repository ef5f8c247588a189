#pragma once

#include "app/errors.h"

#include <QString>

// Failures of a service call. They all derive from Exception, so the handler's
// guard shows their message in the default error box.

// The HTTP exchange failed: the transport gave up, the service answered with
// an HTTP error status or with something that is not a SOAP message, or the
// address is not one we can post to.
class ESOAPHTTPException : public Exception {
public:
    explicit ESOAPHTTPException(QString message, int statusCode = 0);

    // The HTTP status of the answer; 0 when no answer arrived.
    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode = 0;
};

// The service answered with a SOAP Fault; faultstring is the message.
class ERemotableException : public Exception {
public:
    ERemotableException(QString faultString, QString faultCode, QString faultActor,
                        QString detailXml);

    const QString& faultCode() const { return m_faultCode; }
    const QString& faultActor() const { return m_faultActor; }
    // The Fault's detail element as XML text; empty when there was none.
    const QString& detail() const { return m_detail; }

private:
    QString m_faultCode;
    QString m_faultActor;
    QString m_detail;
};

// A well-formed answer that does not have the shape of the expected SOAP
// message, or a value that cannot be written into a request.
class ESOAPConvertError : public Exception {
public:
    using Exception::Exception;
};

// The answer is not well-formed XML, or is XML a SOAP message may not be.
class EXmlParseError : public Exception {
public:
    using Exception::Exception;
};
