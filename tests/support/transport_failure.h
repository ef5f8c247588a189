#pragma once

#include <QRegularExpression>
#include <QString>

// The message of a call that met no HTTP answer (host unreachable, connection
// refused or broken): the system's description, the endpoint and the action.
// In the error box it ends in a period.
inline QRegularExpression transportFailure(const QString& host, const QString& operation,
                                           bool inErrorBox = false) {
    const QString endpoint = QStringLiteral("http://%1/soap/halvecor.php").arg(host);
    const QString action = QStringLiteral("http://%1/%2").arg(host, operation);
    return QRegularExpression(
        QStringLiteral("^\\S.* - URL:") + QRegularExpression::escape(endpoint) +
        QStringLiteral(" - SOAPAction:") + QRegularExpression::escape(action) +
        (inErrorBox ? QStringLiteral("\\.$") : QStringLiteral("$")));
}
