#pragma once

#include <QString>

// How HalvecorPortType is registered with the SOAP runtime. The record is
// fixed; its namespace and action template are the service host's addresses,
// read afresh for each call.
struct PortTypeRegistration {
    QString interfaceName;
    QString namespaceUri; // the description address
    QString encoding;
    QString documentation;
    QString externalName;
    QString soapActionTemplate; // "%operationName%" marks the operation
    bool rpcEncoded = true;     // RPC style, SOAP encoding; never document/literal
};

PortTypeRegistration halvecorPortTypeRegistration();

// The SOAP action of one call: the template with the operation's name filled in.
QString soapActionFor(const PortTypeRegistration& registration, const QString& operation);
