#pragma once

#include "service/soap_call.h"
#include "service/soap_response.h"

#include <QObject>
#include <QString>

#include <memory>

class HttpConnection;

// The SOAP client component a window owns (its HTTPRIO1): where calls go and
// the HTTP connection, kept alive between calls. Created with the service
// description preset (WSDLLocation, Service, Port); the accessor binds it to
// the endpoint before every call, and a description is never read.
class THTTPRIO : public QObject {
    Q_OBJECT
public:
    explicit THTTPRIO(QObject* parent = nullptr);
    ~THTTPRIO() override;

    QString URL;
    QString WSDLLocation;
    QString Service;
    QString Port;

    // Posts calls to url from now on; a non-empty url empties WSDLLocation,
    // Service and Port. A scheme other than http or https is refused with
    // ESOAPHTTPException.
    void setURL(const QString& url);

    // Presets a service description instead of an endpoint (empties URL).
    void setWSDLLocation(const QString& location, const QString& service, const QString& port);

    // Whether calls can be posted: only an endpoint serves them.
    bool hasEndpoint() const { return !URL.isEmpty(); }

    // One call: posts the request to URL and reads the answer's result
    // element. Blocks without dispatching events; failures throw (soap_errors.h).
    SoapResult invoke(const SoapCall& call, const QString& namespaceUri, const QString& soapAction);

private:
    std::unique_ptr<HttpConnection> m_connection;
};
