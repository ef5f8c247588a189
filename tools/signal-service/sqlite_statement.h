#pragma once

#include "signal_database.h"

#include <QString>

#include <map>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite handle for one thread at a time, with every statement it has
// run kept prepared: parsing and planning the SQL again cost more than
// running these small statements.
class SqliteConnection {
public:
    SqliteConnection(const QByteArray& file, int flags);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return m_db; }
    void execute(const char* sql);
    // How long a statement waits for a lock another writer holds; 0: not at all.
    void setBusyTimeout(int milliseconds);
    sqlite3_stmt* prepared(std::string_view sql);

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

// One run of a kept statement, reset for the next run when it ends. Values
// only ever reach SQL as bound parameters.
class Statement {
public:
    Statement(SqliteConnection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text);
    Statement& bind(int index, qint64 value);
    Statement& bindNull(int index);

    // Advances to the next row; false when there is none. Throws WouldWait
    // when a lock held elsewhere outlasted the connection's busy timeout.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    qint64 integer(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;

private:
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
};
