#pragma once

#include "service/soap_response.h"

#include <QString>

#include <chrono>

typedef void CURL;

// How long a connection or transfer may go without any progress before the
// call gives up: 60 s, or HALVECOR_STALL_TIMEOUT_MS when set (tests shorten it).
std::chrono::milliseconds stallTimeout();

// One HTTP connection on its own libcurl easy handle. Calls block the calling
// thread and dispatch nothing; the connection is kept alive between calls.
// The system's proxy settings (the *_proxy environment) apply; with https the
// peer's certificate and host name are always verified.
class HttpConnection {
public:
    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Posts a SOAP request. A transport failure throws ESOAPHTTPException
    // "<description> - URL:<url> - SOAPAction:<action>"; any HTTP answer,
    // whatever its status, is returned.
    HttpReply postSoap(const QString& url, const QString& soapAction, const QByteArray& body);

    // A plain GET whose answer is thrown away; false when it failed.
    bool get(const QString& url);

private:
    struct Exchange;
    QString perform(Exchange& exchange); // empty on success, else the failure's description

    CURL* m_curl = nullptr;
};
