#pragma once

#include <QString>

// Every address of the signal service and of its web site is built here, from
// the scheme and host fixed at build time (HALVECOR_SERVICE_SCHEME,
// HALVECOR_SERVICE_HOST). Environment variables of the same names override
// them, so one executable can be pointed at another service without a rebuild.
namespace ServiceHost {

QString scheme();
QString host();

// scheme://host, without a trailing separator.
QString base();

QString endpoint();           // where every operation is posted
QString descriptionAddress(); // the messages' namespace; never fetched
QString actionTemplate();     // the SOAP action, "%operationName%" marks the operation
QString actionFor(const QString& operationName);
QString startPage();        // "/?from=app"
QString subscriptionPage(); // "/stat.php?from=app"

} // namespace ServiceHost
