#pragma once

#include "service/soap_response.h"

#include <QString>

#include <chrono>
#include <functional>

typedef void CURL;

// How long a connection or transfer may go without any progress before the
// call gives up: 60 s, or HALVECOR_STALL_TIMEOUT_MS when set (tests shorten it).
std::chrono::milliseconds stallTimeout();

// One HTTP client on its own libcurl easy handle, its connections taken from
// and left in the process's one pool (connection_pool.h), kept alive there
// between calls. Calls block the calling thread and dispatch nothing.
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
    // betweenSteps runs before the first look at the transfer and again after
    // every short wait for the network, on the calling thread.
    bool get(const QString& url, const std::function<void()>& betweenSteps);

private:
    struct Exchange;
    // Empty on success, else the failure's description. Without betweenSteps
    // the transfer blocks until it ends.
    QString perform(Exchange& exchange, const std::function<void()>& betweenSteps);

    CURL* m_curl = nullptr;
};
