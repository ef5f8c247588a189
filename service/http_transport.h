#pragma once

#include "service/soap_response.h"

#include <QString>

#include <functional>
#include <memory>

namespace halvecor {
class HttpSession;
}

// One HTTP client on its own connection handle, its connections taken from
// and left in the process's one pool, kept alive there between calls. Calls
// block the calling thread and dispatch nothing. The HTTP stack itself is
// loaded with the first client made (http_session.h); a program whose module
// is missing gets an Exception saying so. The system's proxy settings (the
// *_proxy environment) apply; with https the peer's certificate and host name
// are always verified. A transfer that makes no progress for 60 s (or
// HALVECOR_STALL_TIMEOUT_MS) gives up.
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
    std::unique_ptr<halvecor::HttpSession> m_session;
};
