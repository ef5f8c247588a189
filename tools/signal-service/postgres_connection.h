#pragma once

#include "signal_database.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// A failure reported by the server, with its SQLSTATE ("23505" for a
// unique violation) so callers can tell expected refusals from faults.
class PostgresError : public DatabaseError {
public:
    PostgresError(const std::string& message, QByteArray sqlState)
        : DatabaseError(message)
        , m_sqlState(std::move(sqlState)) {}
    const QByteArray& sqlState() const { return m_sqlState; }

private:
    QByteArray m_sqlState;
};

// The values of one statement's $1, $2, ... in order; they reach the server
// only as bound parameters, never inside the SQL text.
class PostgresParameters {
public:
    PostgresParameters& text(const QString& value);
    PostgresParameters& integer(qint64 value);
    PostgresParameters& null();
    PostgresParameters& optionalText(const std::optional<QString>& value);

    int count() const { return static_cast<int>(m_values.size()); }
    std::vector<const char*> pointers() const;

private:
    std::vector<std::optional<QByteArray>> m_values;
};

// The rows of one statement, or the number of rows it changed.
class PostgresResult {
public:
    explicit PostgresResult(pg_result* result);

    int status() const; // ExecStatusType
    bool hasResult() const;
    const char* errorMessage() const;
    QByteArray sqlState() const;

    int rows() const;
    qint64 changedRows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column) const;

private:
    std::shared_ptr<pg_result> m_result;
};

// One connection to the server. Not for two threads at once.
class PostgresConnection {
public:
    // Throws DatabaseError naming the location (without its password).
    explicit PostgresConnection(const QString& uri);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    PostgresResult run(const char* sql, const PostgresParameters& parameters = {});
    // False once the server has gone; such a connection is not used again.
    bool isUsable() const;

private:
    pg_conn* m_connection = nullptr;
};

// BEGIN ... COMMIT on one connection; rolled back unless committed.
class PostgresTransaction {
public:
    explicit PostgresTransaction(PostgresConnection& connection);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction&) = delete;
    PostgresTransaction& operator=(const PostgresTransaction&) = delete;

    void commit();

private:
    PostgresConnection& m_connection;
    bool m_done = false;
};
