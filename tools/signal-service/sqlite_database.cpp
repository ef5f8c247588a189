/*
 * Implements the signal store over one SQLite file with a pool of connections. A call that may
 * wait borrows a connection through Lease, which takes an idle one or opens a new one and puts it
 * back when the call ends. Connections are not closed while the database lives, so the pool stays
 * at the largest number of calls that ran at once. Reads that must not wait go instead to
 * m_snapshots, whose connections open with a zero busy timeout. Every write calls its written()
 * afterwards.
 */
#include "sqlite_database.h"

#include "sqlite_statement.h"

#include <QFile>

#include <sqlite3.h>

namespace {

constexpr int kSchemaVersion = 1;
// The server and an admin command may touch the file at the same moment.
constexpr int kBusyTimeoutMs = 5000;
// Each connection is used by one thread at a time, so SQLite's own locking
// of it is not needed.
constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

// Column order shared by both user queries: 0 password_hash, 1 balance_cents, 2 account. A NULL
// account becomes an absent one.
UserRecord userAt(const Statement& query, const QString& login) {
    UserRecord user;
    user.login = login;
    user.passwordHash = query.text(0);
    user.balanceCents = query.integer(1);
    if (!query.isNull(2))
        user.account = query.text(2);
    return user;
}

// The busy timeout is how long a statement keeps retrying a locked file before it fails; 0 makes
// it fail at once.
std::unique_ptr<SqliteConnection> openConnection(const QByteArray& file, int flags,
                                                 int busyTimeoutMs) {
    auto connection = std::make_unique<SqliteConnection>(file, flags);
    connection->setBusyTimeout(busyTimeoutMs);
    return connection;
}

} // namespace

// A connection lent to one call, back to the idle ones at its end.
class SqliteDatabase::Lease {
public:
    explicit Lease(SqliteDatabase& database)
        : m_database(database)
        , m_connection(database.take()) {}
    // Runs even when the call throws, so a failed statement does not lose its connection.
    ~Lease() { m_database.giveBack(std::move(m_connection)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    SqliteConnection& operator*() const { return *m_connection; }
    SqliteConnection* operator->() const { return m_connection.get(); }

private:
    SqliteDatabase& m_database;
    std::unique_ptr<SqliteConnection> m_connection;
};

SqliteDatabase::SqliteDatabase(const QString& path, Open mode)
    : m_file(QFile::encodeName(path))
    // Reads that must not wait give way at once to a lock held elsewhere.
    , m_snapshots([this] { return openConnection(m_file, kFlags, 0); }) {
    // Counting every allocation takes one lock for the whole process, which
    // threads reading at once would queue on. Only possible before the
    // library's first use, so a later call changes nothing.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static_cast<void>(configured);
    // The first connection creates the file when asked to, and shows at
    // once that it opens.
    m_idle.push_back(
        openConnection(m_file, mode == Open::CreateIfMissing ? kFlags | SQLITE_OPEN_CREATE : kFlags,
                       kBusyTimeoutMs));
}

SqliteDatabase::~SqliteDatabase() = default;

// The mutex guards only the idle list. A new connection is opened outside it, so a slow open does
// not hold up other threads.
std::unique_ptr<SqliteConnection> SqliteDatabase::take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<SqliteConnection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
    }
    // Opened without SQLITE_OPEN_CREATE: the first connection, opened in the constructor, has
    // already settled that the file exists.
    return openConnection(m_file, kFlags, kBusyTimeoutMs);
}

void SqliteDatabase::giveBack(std::unique_ptr<SqliteConnection> connection) {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
}

void SqliteDatabase::createSchema() {
    Lease connection(*this);
    // Set before and outside the transaction, since SQLite cannot change the journal mode inside
    // one. WAL lets readers go on while a writer writes.
    connection->execute("PRAGMA journal_mode = WAL");
    // IF NOT EXISTS makes a repeated run harmless, and the single transaction means user_version
    // reads 1 only with both tables in place. AUTOINCREMENT keeps a deleted signal's id from being
    // reused, which keeps ids increasing.
    connection->execute(R"sql(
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
    m_snapshots.written();
}

void SqliteDatabase::requireSchema() {
    Lease connection(*this);
    Statement version(*connection, "PRAGMA user_version");
    // A fresh file reports user_version 0, so the schema check fails there too.
    if (!version.step() || version.integer(0) != kSchemaVersion)
        throw DatabaseError("the database has no signal service schema; run 'admin init' first");
}

namespace {

std::optional<UserRecord> userNamed(SqliteConnection& connection, const QString& login) {
    Statement query(connection,
                    "SELECT password_hash, balance_cents, account FROM users WHERE login = ?1");
    query.bind(1, login);
    if (!query.step())
        return std::nullopt;
    return userAt(query, login);
}

// The subquery picks the smallest id above lastId: with signals 3, 5 and 9, lastId 4 gives 5 and
// lastId 9 gives none. The LEFT JOIN keeps the user's row when there is no such signal, with NULL
// in columns 3 to 5.
std::optional<Subscriber> subscriberNamed(SqliteConnection& connection, const QString& login,
                                          qint64 lastId) {
    // One statement, so one read of the file: the user and the signal as
    // they stood at one moment.
    Statement query(connection, R"sql(
        SELECT u.password_hash, u.balance_cents, u.account, s.id, s.text, s.published_at
        FROM users AS u
        LEFT JOIN signals AS s ON s.id = (SELECT min(id) FROM signals WHERE id > ?2)
        WHERE u.login = ?1
    )sql");
    query.bind(1, login).bind(2, lastId);
    if (!query.step())
        return std::nullopt;
    Subscriber found{userAt(query, login), std::nullopt};
    // id is the primary key, so it is NULL only when the join found no signal.
    if (!query.isNull(3))
        found.next = SignalRecord{query.integer(3), query.text(4), query.text(5)};
    return found;
}

} // namespace

std::optional<UserRecord> SqliteDatabase::findUser(const QString& login, Wait wait) {
    // The same query runs on a snapshot connection, which never waits out a lock.
    if (wait == Wait::Never)
        return m_snapshots.read(
            [&login](SqliteConnection& connection) { return userNamed(connection, login); });
    Lease connection(*this);
    return userNamed(*connection, login);
}

std::optional<Subscriber> SqliteDatabase::findSubscriber(const QString& login, qint64 lastId,
                                                         Wait wait) {
    if (wait == Wait::Never)
        return m_snapshots.read([&login, lastId](SqliteConnection& connection) {
            return subscriberNamed(connection, login, lastId);
        });
    Lease connection(*this);
    return subscriberNamed(*connection, login, lastId);
}

bool SqliteDatabase::addUser(const NewUser& user) {
    Lease connection(*this);
    // ON CONFLICT DO NOTHING turns a duplicate login into a no-op rather than an error, so the row
    // count alone tells an insert from a taken login.
    Statement insert(*connection, R"sql(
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
    // A missing account is stored as SQL NULL rather than an empty string.
    if (user.account)
        insert.bind(9, *user.account);
    else
        insert.bindNull(9);
    insert.run();
    // Called even when the insert changed nothing.
    m_snapshots.written();
    // sqlite3_changes() counts the last statement on this connection. It is read while the lease
    // still holds the connection, before the destructor hands it to another thread.
    return sqlite3_changes(connection->handle()) == 1;
}

bool SqliteDatabase::setBalance(const QString& login, qint64 cents) {
    Lease connection(*this);
    Statement update(*connection, "UPDATE users SET balance_cents = ?2 WHERE login = ?1");
    update.bind(1, login).bind(2, cents).run();
    m_snapshots.written();
    // Gives 0 for an unknown login. SQLite counts a matched row as changed even when it already
    // held that value, so setting the same balance again still returns true.
    return sqlite3_changes(connection->handle()) == 1;
}

bool SqliteDatabase::setAccount(const QString& login, const std::optional<QString>& account) {
    Lease connection(*this);
    Statement update(*connection, "UPDATE users SET account = ?2 WHERE login = ?1");
    update.bind(1, login);
    if (account)
        update.bind(2, *account);
    else
        update.bindNull(2);
    update.run();
    m_snapshots.written();
    return sqlite3_changes(connection->handle()) == 1;
}

qint64 SqliteDatabase::publishSignal(const QString& text) {
    Lease connection(*this);
    Statement insert(*connection, "INSERT INTO signals (text) VALUES (?1)");
    insert.bind(1, text).run();
    m_snapshots.written();
    // The rowid of this connection's last insert, which is the AUTOINCREMENT id. It too is read
    // before the lease gives the connection back.
    return sqlite3_last_insert_rowid(connection->handle());
}

QList<SignalRecord> SqliteDatabase::allSignals() {
    Lease connection(*this);
    // Every signal is loaded into memory at once, in id order.
    Statement query(*connection, "SELECT id, text, published_at FROM signals ORDER BY id");
    QList<SignalRecord> found;
    while (query.step())
        found.append({query.integer(0), query.text(1), query.text(2)});
    return found;
}
