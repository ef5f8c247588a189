/*
 * Holds where a SOAP client's calls go and posts them there. setURL and setWSDLLocation keep an
 * endpoint URL and a preset description from being set together. invoke writes the request, posts
 * it over one HttpConnection, and reads the result; the connection is made on the first call and
 * reused after that.
 */
#include "service/httprio.h"

#include "app/service_host.h"
#include "service/http_transport.h"
#include "service/soap_errors.h"
#include "service/soap_request.h"

#include <QUrl>

THTTPRIO::THTTPRIO(QObject* parent)
    : QObject(parent)
    , WSDLLocation(ServiceHost::descriptionAddress())
    , Service(QStringLiteral("HalvecorService"))
    , Port(QStringLiteral("HalvecorPort")) {}

THTTPRIO::~THTTPRIO() = default;

void THTTPRIO::setURL(const QString& url) {
    if (!url.isEmpty()) {
        const QString scheme = QUrl(url).scheme().toLower();
        if (scheme != u"http" && scheme != u"https")
            throw ESOAPHTTPException(
                QStringLiteral("Invalid url '%1' - only supports 'http' and 'https' schemes")
                    .arg(url));
        WSDLLocation.clear();
        Service.clear();
        Port.clear();
    }
    URL = url;
}

void THTTPRIO::setWSDLLocation(const QString& location, const QString& service,
                               const QString& port) {
    URL.clear();
    WSDLLocation = location;
    Service = service;
    Port = port;
}

SoapResult THTTPRIO::invoke(const SoapCall& call, const QString& namespaceUri,
                            const QString& soapAction) {
    if (!hasEndpoint())
        throw ESOAPHTTPException(QStringLiteral("No endpoint to post %1 to").arg(call.operation));
    const QByteArray body = writeSoapRequest(call, namespaceUri);
    // The connection is created lazily, so a client that never calls pays nothing for loading the
    // HTTP stack.
    if (!m_connection)
        m_connection = std::make_unique<HttpConnection>();
    return readSoapResponse(m_connection->postSoap(URL, soapAction, body), URL);
}
