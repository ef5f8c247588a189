/*
 * Wraps SQLite handles and their prepared statements. A connection opens the file, turns on
 * foreign keys, and keeps every statement it has prepared in a map keyed by its SQL text, so a
 * later run of the same SQL skips parsing. A Statement borrows one of those kept statements for a
 * single run: it binds parameters, steps through rows, and resets on destruction, so the next
 * Statement with that SQL finds it clean. Failures throw DatabaseError, except a busy lock, which
 * throws WouldWait so that callers that must not wait can tell it apart.
 */
#include "sqlite_statement.h"

#include <sqlite3.h>

SqliteConnection::SqliteConnection(const QByteArray& file, int flags) {
    if (sqlite3_open_v2(file.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite leaves m_db null only when it cannot allocate the handle. Otherwise the handle
        // carries the error message and must still be closed, which is why the close runs on
        // failure too.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open database " + file.toStdString() + ": " + message);
    }
    // SQLite starts every connection with foreign keys off, so each new connection turns them on
    // itself.
    execute("PRAGMA foreign_keys = ON");
}

SqliteConnection::~SqliteConnection() {
    // The kept statements must be finalized before the close, or sqlite3_close refuses with
    // SQLITE_BUSY and the handle stays open.
    for (const auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void SqliteConnection::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message from sqlite3_exec is allocated by SQLite and must be released with
        // sqlite3_free. When it is null, the handle's own error text is used instead.
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw DatabaseError("database error: " + message);
    }
}

void SqliteConnection::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(m_db, milliseconds);
}

sqlite3_stmt* SqliteConnection::prepared(std::string_view sql) {
    const auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    // The length is passed explicitly because a string_view need not end in a null byte.
    // SQLITE_PREPARE_PERSISTENT marks the statement as one that will be kept and reused.
    if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("database prepare failed: ") + sqlite3_errmsg(m_db));
    // Only a successful prepare is cached, so SQL that failed is prepared again, and fails again,
    // on each call.
    m_statements.emplace(std::string(sql), statement);
    return statement;
}

Statement::Statement(SqliteConnection& connection, std::string_view sql)
    : m_db(connection.handle())
    , m_statement(connection.prepared(sql)) {}

Statement::~Statement() {
    // Ends the statement's read, and lets no bound text outlive the call.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

Statement& Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this method returns.
    if (sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind");
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail("bind");
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        fail("bind");
    return *this;
}

bool Statement::step() {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Extended result codes keep the primary code in the low byte. Masking with 0xff therefore
    // treats every busy variant like plain SQLITE_BUSY.
    if ((result & 0xff) == SQLITE_BUSY)
        throw WouldWait(std::string("database step failed: ") + sqlite3_errmsg(m_db));
    // fail never returns, so no value is needed after it.
    fail("step");
}

void Statement::run() {
    while (step()) {
    }
}

qint64 Statement::integer(int column) const {
    // Column readers apply to the row that the last step returned true for. A NULL integer reads
    // as 0.
    return sqlite3_column_int64(m_statement, column);
}

QString Statement::text(int column) const {
    // The text pointer is fetched before the byte count, the order SQLite requires. A NULL comes
    // back as an empty QString, and only isNull tells it apart from empty text.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void Statement::fail(const char* what) const {
    throw DatabaseError(std::string("database ") + what + " failed: " + sqlite3_errmsg(m_db));
}
