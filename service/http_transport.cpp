/*
 * Wraps a session object made by a factory looked up in the HTTP module. Each HttpConnection owns
 * one session. postSoap adds the SOAP headers and turns a non-empty failure text into
 * ESOAPHTTPException, and get reduces that failure text to a bool.
 */
#include "service/http_transport.h"

#include "platform/module_loader.h"
#include "service/http_session.h"
#include "service/soap_errors.h"

#include <QUrl>

namespace {

halvecor::MakeHttpSession sessionMaker() {
    // The factory is looked up on first use and then shared by every later connection;
    // initializing a function-local static is thread-safe.
    static const auto make = reinterpret_cast<halvecor::MakeHttpSession>(
        halvecor::moduleFunction(halvecor::kHttpModule, halvecor::kMakeHttpSession));
    return make;
}

} // namespace

HttpConnection::HttpConnection()
    : m_session(sessionMaker()()) {}

HttpConnection::~HttpConnection() = default;

HttpReply HttpConnection::postSoap(const QString& url, const QString& soapAction,
                                   const QByteArray& body) {
    const QList<QByteArray> headers = {
        "Content-Type: text/xml; charset=\"utf-8\"", "SOAPAction: \"" + soapAction.toUtf8() + '"',
        "Expect:", // no 100-continue round trip before larger bodies
    };
    HttpReply reply;
    const QString failure = m_session->post(QUrl(url).toEncoded(), headers, body, reply);
    if (!failure.isEmpty())
        throw ESOAPHTTPException(
            QStringLiteral("%1 - URL:%2 - SOAPAction:%3").arg(failure, url, soapAction));
    return reply;
}

bool HttpConnection::get(const QString& url, const std::function<void()>& betweenSteps) {
    return m_session->get(QUrl(url).toEncoded(), betweenSteps).isEmpty();
}
