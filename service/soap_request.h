#pragma once

#include "service/soap_call.h"

#include <QByteArray>
#include <QString>

// The body of one request: a UTF-8 SOAP 1.1 envelope in RPC style with SOAP
// encoding, the operation element in namespaceUri with the prefix NS1, one
// typed, unqualified element per parameter. Throws ESOAPConvertError when a
// value holds a character that XML cannot carry.
QByteArray writeSoapRequest(const SoapCall& call, const QString& namespaceUri);
