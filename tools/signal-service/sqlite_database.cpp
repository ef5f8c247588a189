#include "sqlite_database.h"

#include "sqlite_statement.h"

#include <QFile>

#include <sqlite3.h>

namespace {

constexpr int kSchemaVersion = 1;

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw DatabaseError("database error: " + message);
    }
}

} // namespace

SqliteDatabase::SqliteDatabase(const QString& path, Open mode) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode == Open::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open database " + file.toStdString() + ": " + message);
    }
    // The server and an admin command may touch the file at the same moment.
    sqlite3_busy_timeout(m_db, 5000);
    execute(m_db, "PRAGMA foreign_keys = ON");
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close(m_db);
}

void SqliteDatabase::createSchema() {
    std::lock_guard lock(m_mutex);
    execute(m_db, "PRAGMA journal_mode = WAL");
    execute(m_db, R"sql(
        BEGIN;
        CREATE TABLE IF NOT EXISTS users (
            login         TEXT PRIMARY KEY NOT NULL,
            password_hash TEXT NOT NULL,
            name          TEXT NOT NULL DEFAULT '',
            email         TEXT NOT NULL DEFAULT '',
            resemail      TEXT NOT NULL DEFAULT '',
            icq           TEXT NOT NULL DEFAULT '',
            phone         TEXT NOT NULL DEFAULT '',
            balance_cents INTEGER NOT NULL DEFAULT 0,
            account       TEXT
        );
        CREATE TABLE IF NOT EXISTS signals (
            id           INTEGER PRIMARY KEY AUTOINCREMENT,
            text         TEXT NOT NULL,
            published_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now'))
        );
        PRAGMA user_version = 1;
        COMMIT;
    )sql");
}

void SqliteDatabase::requireSchema() {
    std::lock_guard lock(m_mutex);
    Statement version(m_db, "PRAGMA user_version");
    if (!version.step() || version.integer(0) != kSchemaVersion)
        throw DatabaseError("the database has no signal service schema; run 'admin init' first");
}

std::optional<UserRecord> SqliteDatabase::findUser(const QString& login) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db,
                    "SELECT password_hash, balance_cents, account FROM users WHERE login = ?1");
    query.bind(1, login);
    if (!query.step())
        return std::nullopt;
    UserRecord user;
    user.login = login;
    user.passwordHash = query.text(0);
    user.balanceCents = query.integer(1);
    if (!query.isNull(2))
        user.account = query.text(2);
    return user;
}

bool SqliteDatabase::addUser(const NewUser& user) {
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, R"sql(
        INSERT INTO users (login, password_hash, name, email, resemail, icq, phone,
                           balance_cents, account)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
        ON CONFLICT (login) DO NOTHING
    )sql");
    insert.bind(1, user.login)
        .bind(2, user.passwordHash)
        .bind(3, user.name)
        .bind(4, user.email)
        .bind(5, user.resemail)
        .bind(6, user.icq)
        .bind(7, user.phone)
        .bind(8, user.balanceCents);
    if (user.account)
        insert.bind(9, *user.account);
    else
        insert.bindNull(9);
    insert.run();
    return sqlite3_changes(m_db) == 1;
}

bool SqliteDatabase::setBalance(const QString& login, qint64 cents) {
    std::lock_guard lock(m_mutex);
    Statement update(m_db, "UPDATE users SET balance_cents = ?2 WHERE login = ?1");
    update.bind(1, login).bind(2, cents).run();
    return sqlite3_changes(m_db) == 1;
}

bool SqliteDatabase::setAccount(const QString& login, const std::optional<QString>& account) {
    std::lock_guard lock(m_mutex);
    Statement update(m_db, "UPDATE users SET account = ?2 WHERE login = ?1");
    update.bind(1, login);
    if (account)
        update.bind(2, *account);
    else
        update.bindNull(2);
    update.run();
    return sqlite3_changes(m_db) == 1;
}

qint64 SqliteDatabase::publishSignal(const QString& text) {
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO signals (text) VALUES (?1)");
    insert.bind(1, text).run();
    return sqlite3_last_insert_rowid(m_db);
}

std::optional<SignalRecord> SqliteDatabase::nextSignalAfter(qint64 lastId) {
    std::lock_guard lock(m_mutex);
    Statement query(m_db, "SELECT id, text, published_at FROM signals WHERE id > ?1 "
                          "ORDER BY id LIMIT 1");
    query.bind(1, lastId);
    if (!query.step())
        return std::nullopt;
    return SignalRecord{query.integer(0), query.text(1), query.text(2)};
}

QList<SignalRecord> SqliteDatabase::allSignals() {
    std::lock_guard lock(m_mutex);
    Statement query(m_db, "SELECT id, text, published_at FROM signals ORDER BY id");
    QList<SignalRecord> found;
    while (query.step())
        found.append({query.integer(0), query.text(1), query.text(2)});
    return found;
}
