/*
 * Picks the store implementation from the location's scheme prefix and masks passwords in
 * PostgreSQL URIs before printing. Only the prefix decides, and the open mode is passed on to
 * SQLite alone.
 */
#include "signal_database.h"

#include "postgres_database.h"
#include "sqlite_database.h"

#include <QRegularExpression>

bool isPostgresLocation(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://")) ||
           location.startsWith(QLatin1String("postgres://"));
}

std::unique_ptr<SignalDatabase> openSignalDatabase(const QString& location,
                                                   SignalDatabase::Open mode) {
    if (isPostgresLocation(location))
        return std::make_unique<PostgresDatabase>(location);
    return std::make_unique<SqliteDatabase>(location, mode);
}

QString displayLocation(const QString& location) {
    if (!isPostgresLocation(location))
        return location;
    // A password may come as user:password@ or as password=...; neither is shown.
    static const QRegularExpression userPassword(QStringLiteral("^([a-z]+://[^:/@?]*):[^@/?]*@"));
    static const QRegularExpression passwordParameter(QStringLiteral("([?&]password=)[^&]*"));
    QString shown = location;
    shown.replace(userPassword, QStringLiteral("\\1:***@"));
    shown.replace(passwordParameter, QStringLiteral("\\1***"));
    return shown;
}
