#include "postgres_connection.h"

#include <libpq-fe.h>

namespace {

// Every new connection waits this long for the server at most, and no
// statement holds a connection (and the worker waiting on it) longer than
// the second bound, whatever locks it meets.
const char* const kConnectTimeoutSeconds = "10";
const char* const kSessionOptions = "-c statement_timeout=30s";

std::string trimmed(const char* message) {
    return QByteArray(message ? message : "").trimmed().toStdString();
}

} // namespace

PostgresParameters& PostgresParameters::text(const QString& value) {
    m_values.emplace_back(value.toUtf8());
    return *this;
}

PostgresParameters& PostgresParameters::integer(qint64 value) {
    m_values.emplace_back(QByteArray::number(value));
    return *this;
}

PostgresParameters& PostgresParameters::null() {
    m_values.emplace_back(std::nullopt);
    return *this;
}

PostgresParameters& PostgresParameters::optionalText(const std::optional<QString>& value) {
    return value ? text(*value) : null();
}

std::vector<const char*> PostgresParameters::pointers() const {
    std::vector<const char*> pointers;
    pointers.reserve(m_values.size());
    // constData() of a QByteArray ends in a NUL, as text parameters must.
    for (const std::optional<QByteArray>& value : m_values)
        pointers.push_back(value ? value->constData() : nullptr);
    return pointers;
}

PostgresResult::PostgresResult(pg_result* result)
    : m_result(result, &PQclear) {
    if (!result)
        m_result.reset();
}

int PostgresResult::status() const {
    return m_result ? PQresultStatus(m_result.get()) : PGRES_FATAL_ERROR;
}

bool PostgresResult::hasResult() const {
    return m_result != nullptr;
}

const char* PostgresResult::errorMessage() const {
    return PQresultErrorMessage(m_result.get());
}

QByteArray PostgresResult::sqlState() const {
    return m_result ? QByteArray(PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE))
                    : QByteArray();
}

int PostgresResult::rows() const {
    return PQntuples(m_result.get());
}

qint64 PostgresResult::changedRows() const {
    return QByteArray(PQcmdTuples(m_result.get())).toLongLong();
}

bool PostgresResult::isNull(int row, int column) const {
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QString PostgresResult::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column),
                             PQgetlength(m_result.get(), row, column));
}

qint64 PostgresResult::integer(int row, int column) const {
    bool ok = false;
    const qint64 value = QByteArray(PQgetvalue(m_result.get(), row, column)).toLongLong(&ok);
    if (!ok)
        throw DatabaseError("database answer is not an integer");
    return value;
}

PostgresConnection::PostgresConnection(const QString& uri) {
    const QByteArray dbname = uri.toUtf8();
    // Given before the URI, so that the URI's own settings win; but every
    // text we send and read is UTF-8, whatever the URI says.
    const char* const keywords[] = {"connect_timeout", "options",         "application_name",
                                    "dbname",          "client_encoding", nullptr};
    const char* const values[] = {
        kConnectTimeoutSeconds, kSessionOptions, "halvecor-signal-service",
        dbname.constData(),     "UTF8",          nullptr};
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (!m_connection)
        throw DatabaseError("cannot open database: out of memory");
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // libpq may quote a malformed URI whole, password and all.
        const QString message = QString::fromUtf8(PQerrorMessage(m_connection))
                                    .trimmed()
                                    .replace(uri, displayLocation(uri));
        PQfinish(m_connection);
        throw DatabaseError("cannot open database " + displayLocation(uri).toStdString() + ": " +
                            message.toStdString());
    }
}

PostgresConnection::~PostgresConnection() {
    PQfinish(m_connection);
}

bool PostgresConnection::isUsable() const {
    return PQstatus(m_connection) == CONNECTION_OK;
}

PostgresResult PostgresConnection::run(const char* sql, const PostgresParameters& parameters) {
    const std::vector<const char*> values = parameters.pointers();
    // Text format both ways; the server infers each parameter's type.
    PostgresResult result(PQexecParams(m_connection, sql, parameters.count(), nullptr,
                                       values.data(), nullptr, nullptr, 0));
    const int status = result.status();
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const std::string message =
        result.hasResult() ? trimmed(result.errorMessage()) : trimmed(PQerrorMessage(m_connection));
    throw PostgresError("database error: " + message, result.sqlState());
}

PostgresTransaction::PostgresTransaction(PostgresConnection& connection)
    : m_connection(connection) {
    m_connection.run("BEGIN");
}

PostgresTransaction::~PostgresTransaction() {
    if (m_done || !m_connection.isUsable())
        return;
    try {
        m_connection.run("ROLLBACK");
    } catch (const DatabaseError&) {
        // The connection is broken; the server ends the transaction itself.
    }
}

void PostgresTransaction::commit() {
    m_connection.run("COMMIT");
    m_done = true;
}
