/*
 * Builds the port type's registration from the service host's current addresses, and derives one
 * call's SOAP action from its template.
 */
#include "service/port_registration.h"

#include "app/service_host.h"

PortTypeRegistration halvecorPortTypeRegistration() {
    PortTypeRegistration registration;
    registration.interfaceName = QStringLiteral("HalvecorPortType");
    registration.namespaceUri = ServiceHost::descriptionAddress();
    registration.encoding = QStringLiteral("UTF-8");
    registration.soapActionTemplate = ServiceHost::actionTemplate();
    registration.rpcEncoded = true;
    return registration;
}

QString soapActionFor(const PortTypeRegistration& registration, const QString& operation) {
    QString action = registration.soapActionTemplate;
    // Every occurrence is replaced, on a copy, so the registration keeps its template.
    return action.replace(QStringLiteral("%operationName%"), operation);
}
