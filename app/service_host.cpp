/*
 * Builds every service address from base(), which joins scheme and host. Each of them comes from
 * its environment variable when that is set and not empty, else from the build-time value. The
 * variables are read again on every call.
 */
#include "app/service_host.h"

#include <QtGlobal>

namespace {

QString fromEnvironment(const char* name, const char* builtIn) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}

} // namespace

namespace ServiceHost {

QString scheme() {
    return fromEnvironment("HALVECOR_SERVICE_SCHEME", HALVECOR_BUILTIN_SERVICE_SCHEME);
}

QString host() {
    return fromEnvironment("HALVECOR_SERVICE_HOST", HALVECOR_BUILTIN_SERVICE_HOST);
}

QString base() {
    return scheme() + u"://" + host();
}

QString endpoint() {
    return base() + u"/soap/halvecor.php";
}

QString descriptionAddress() {
    return base() + u"/soap/halvecor.wsdl";
}

QString actionTemplate() {
    return base() + u"/%operationName%";
}

QString actionFor(const QString& operationName) {
    // Every occurrence of the marker is replaced, so "Login" gives base() followed by "/Login".
    return actionTemplate().replace(QStringLiteral("%operationName%"), operationName);
}

QString startPage() {
    return base() + u"/?from=app";
}

QString subscriptionPage() {
    return base() + u"/stat.php?from=app";
}

} // namespace ServiceHost
