/*
 * Serves the signal service's port type through a proxy over a THTTPRIO component. Each operation
 * builds its named parameters, and call() hands them to the component's invoke with the registered
 * namespace and the operation's SOAP action. intResult or stringResult then converts the answer.
 * GetHalvecorPortType chooses the address, makes a component when none is given, and binds it. It
 * returns a proxy only for a component bound to an endpoint. A component the proxy made itself
 * lives as long as the proxy.
 */
#include "service/halvecor_soap.h"

#include "app/service_host.h"
#include "service/httprio.h"
#include "service/port_registration.h"
#include "service/soap_errors.h"

#include <QPointer>

namespace NS_halvecor_soap {

namespace {

// HalvecorPortType bound to a client component. When the accessor created the
// component itself, the reference owns it.
class HalvecorPortTypeProxy final : public HalvecorPortType {
public:
    // owned is empty unless the accessor made the component; in that case it is the same object as
    // client and is deleted with the proxy.
    HalvecorPortTypeProxy(THTTPRIO* client, std::unique_ptr<THTTPRIO> owned)
        : m_client(client)
        , m_owned(std::move(owned)) {}

    qint32 Login(const QString& login, const QString& pass) override {
        return intResult(call(QStringLiteral("Login"), SoapType::Int,
                              {stringParameter(QStringLiteral("login"), login),
                               stringParameter(QStringLiteral("pass"), pass)}));
    }

    QString CheckSignal(const QString& login, const QString& pass, qint32 lastid) override {
        // lastid is the one int parameter; every other argument of these operations is sent as a
        // string.
        return stringResult(call(QStringLiteral("CheckSignal"), SoapType::String,
                                 {stringParameter(QStringLiteral("login"), login),
                                  stringParameter(QStringLiteral("pass"), pass),
                                  intParameter(QStringLiteral("lastid"), lastid)}));
    }

    qint32 Registration(const QString& login, const QString& pass, const QString& name,
                        const QString& email, const QString& resemail, const QString& icq,
                        const QString& phone) override {
        return intResult(call(QStringLiteral("Registration"), SoapType::Int,
                              {stringParameter(QStringLiteral("login"), login),
                               stringParameter(QStringLiteral("pass"), pass),
                               stringParameter(QStringLiteral("name"), name),
                               stringParameter(QStringLiteral("email"), email),
                               stringParameter(QStringLiteral("resemail"), resemail),
                               stringParameter(QStringLiteral("icq"), icq),
                               stringParameter(QStringLiteral("phone"), phone)}));
    }

    QString CheckBalans(const QString& login, const QString& pass) override {
        return stringResult(call(QStringLiteral("CheckBalans"), SoapType::String,
                                 {stringParameter(QStringLiteral("login"), login),
                                  stringParameter(QStringLiteral("pass"), pass)}));
    }

    QString CheckAcc(const QString& login, const QString& pass) override {
        return stringResult(call(QStringLiteral("CheckAcc"), SoapType::String,
                                 {stringParameter(QStringLiteral("login"), login),
                                  stringParameter(QStringLiteral("pass"), pass)}));
    }

private:
    SoapResult call(const QString& operation, SoapType resultType,
                    QList<SoapParameter> parameters) {
        // The QPointer becomes null once the component is deleted, as a caller's component may be
        // while the proxy is still held, so the call throws instead of using it.
        if (!m_client)
            throw ESOAPHTTPException(
                QStringLiteral("The SOAP client component for %1 no longer exists").arg(operation));
        // The registration is read on every call, and its namespace and the operation's SOAP
        // action go with the request.
        const PortTypeRegistration registration = halvecorPortTypeRegistration();
        const SoapCall soapCall{operation, std::move(parameters), resultType};
        return m_client->invoke(soapCall, registration.namespaceUri,
                                soapActionFor(registration, operation));
    }

    QPointer<THTTPRIO> m_client;
    std::unique_ptr<THTTPRIO> m_owned;
};

} // namespace

void registerPortType() {
    // The registration record itself is fixed (port_registration.h); the HTTP
    // stack is loaded and set up at the first call (http_transport.h).
}

HalvecorPortTypePtr GetHalvecorPortType(bool useDescription, const QString& address,
                                        THTTPRIO* client) {
    QString target = address;
    // An explicit address wins; otherwise useDescription chooses between the host's description
    // address and its endpoint.
    if (target.isEmpty())
        target = useDescription ? ServiceHost::descriptionAddress() : ServiceHost::endpoint();

    std::unique_ptr<THTTPRIO> created;
    if (!client) {
        // A component is made only when the caller gives none; the unique_ptr keeps it until it
        // moves into the proxy or, on the empty answer, deletes it.
        created = std::make_unique<THTTPRIO>();
        client = created.get();
    }

    // The component is bound again on every call, so a caller's component is left pointing at the
    // address chosen here.
    if (useDescription)
        client->setWSDLLocation(target, QStringLiteral("HalvecorService"),
                                QStringLiteral("HalvecorPort"));
    else
        client->setURL(target);

    // Descriptions are never read, so only a component bound to an endpoint
    // serves the port type; a component made here dies with an empty answer.
    if (!client->hasEndpoint())
        return {};
    // When the caller supplied the component, created is empty, and the caller keeps owning it.
    return std::make_shared<HalvecorPortTypeProxy>(client, std::move(created));
}

} // namespace NS_halvecor_soap
