#pragma once

#include "service/soap_response.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace halvecor {

// The HTTP stack behind HttpConnection, in the module halvecor_http
// (libcurl and its TLS libraries), loaded at the first call or warm-up.
// One session is one libcurl easy handle on the process's one pool of
// connections; it blocks the calling thread and dispatches nothing.
class HttpSession {
public:
    virtual ~HttpSession() = default;

    // Posts a body with the given extra header lines. Empty on success (the
    // reply filled in, whatever its status), else the failure's description.
    virtual QString post(const QByteArray& url, const QList<QByteArray>& headers,
                         const QByteArray& body, HttpReply& reply) = 0;

    // A GET whose answer is thrown away; empty on success, else the failure.
    // betweenSteps runs before the first look at the transfer and again after
    // every short wait for the network, on the calling thread.
    virtual QString get(const QByteArray& url, const std::function<void()>& betweenSteps) = 0;
};

// The module's one entry point; throws std::bad_alloc when libcurl cannot
// make a handle.
using MakeHttpSession = HttpSession* (*)();
inline constexpr const char* kHttpModule = "halvecor_http";
inline constexpr const char* kMakeHttpSession = "halvecor_make_http_session";

} // namespace halvecor
