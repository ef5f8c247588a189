/*
 * Implements SignalDatabase on a PostgreSQL server through a small pool of connections. Each call
 * holds a Lease, which borrows a connection from take() and hands it to giveBack() when the call
 * ends; m_idle and m_open are shared under m_mutex, and m_returned wakes callers waiting for a
 * slot. Reads go through read(), which tries once more on a fresh connection when the first one
 * broke, while writes run once. Schema creation and publishing run inside a transaction that first
 * takes an advisory lock, so concurrent processes take turns.
 */
#include "postgres_database.h"

#include "postgres_connection.h"

namespace {

// requireSchema accepts only this exact value in the single row of halvecor_schema.
constexpr int kSchemaVersion = 1;
// More connections than this gain nothing on a 2-core service; the server
// keeps its own connection slots for the other instances.
constexpr int kMaxConnections = 4;
// Keys of the transaction-scoped advisory locks that serialise schema
// creation and publishing across every process on the database.
constexpr qint64 kSchemaLock = 0x48616c7665636f01;
// Distinct keys for the two locks; each is held until its transaction commits or rolls back.
constexpr qint64 kPublishLock = 0x48616c7665636f02;

// SQLSTATE codes compared with PostgresError::sqlState(): a duplicate key and a missing table.
const char* const kUniqueViolation = "23505";
const char* const kUndefinedTable = "42P01";

// Same columns and constraints as the SQLite file.
const char* const kSchema[] = {
    R"sql(CREATE TABLE IF NOT EXISTS users (
        login         TEXT PRIMARY KEY NOT NULL,
        password_hash TEXT NOT NULL,
        name          TEXT NOT NULL DEFAULT '',
        email         TEXT NOT NULL DEFAULT '',
        resemail      TEXT NOT NULL DEFAULT '',
        icq           TEXT NOT NULL DEFAULT '',
        phone         TEXT NOT NULL DEFAULT '',
        balance_cents BIGINT NOT NULL DEFAULT 0,
        account       TEXT
    ))sql",
    R"sql(CREATE TABLE IF NOT EXISTS signals (
        id           BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
        text         TEXT NOT NULL,
        published_at TIMESTAMP(0) NOT NULL DEFAULT (now() AT TIME ZONE 'UTC')
    ))sql",
    R"sql(CREATE TABLE IF NOT EXISTS halvecor_schema (
        version INTEGER NOT NULL
    ))sql",
};

// Reads row 0 with password_hash, balance_cents and account as columns 0, 1 and 2, so every query
// passed here must select them first and in that order; a NULL account leaves the optional empty.
UserRecord userAt(const PostgresResult& result, const QString& login) {
    UserRecord user;
    user.login = login;
    user.passwordHash = result.text(0, 0);
    user.balanceCents = result.integer(0, 1);
    if (!result.isNull(0, 2))
        user.account = result.text(0, 2);
    return user;
}

// Expects columns id, text and the formatted publication time, in that order.
SignalRecord signalAt(const PostgresResult& result, int row) {
    return {result.integer(row, 0), result.text(row, 1), result.text(row, 2)};
}

} // namespace

// A connection lent to one call; back to the pool at its end, or dropped
// when it broke, so the next call opens a fresh one.
class PostgresDatabase::Lease {
public:
    // When take() throws, no Lease exists and its destructor never runs, so nothing is handed
    // back.
    explicit Lease(PostgresDatabase& database)
        : m_database(database)
        , m_connection(database.take()) {}
    ~Lease() { m_database.giveBack(std::move(m_connection)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    PostgresConnection& operator*() const { return *m_connection; }
    PostgresConnection* operator->() const { return m_connection.get(); }

private:
    PostgresDatabase& m_database;
    std::unique_ptr<PostgresConnection> m_connection;
};

// The constructor throws when this first connection fails; once open it is counted in m_open and
// waits idle for the first call.
PostgresDatabase::PostgresDatabase(const QString& uri)
    : m_uri(uri) {
    m_idle.push_back(std::make_unique<PostgresConnection>(m_uri));
    m_open = 1;
}

PostgresDatabase::~PostgresDatabase() = default;

std::unique_ptr<PostgresConnection> PostgresDatabase::take() {
    std::unique_lock lock(m_mutex);
    // Example: with all 4 connections lent out, a fifth caller sleeps here until giveBack or
    // dropIdle frees one.
    m_returned.wait(lock, [this] { return !m_idle.empty() || m_open < kMaxConnections; });
    if (!m_idle.empty()) {
        std::unique_ptr<PostgresConnection> connection = std::move(m_idle.back());
        m_idle.pop_back();
        return connection;
    }
    // The slot is reserved before unlocking, so concurrent takers cannot push m_open past the
    // limit while this one connects outside the lock, which can take up to the connect timeout.
    ++m_open;
    lock.unlock();
    try {
        return std::make_unique<PostgresConnection>(m_uri);
    } catch (...) {
        // Gives the reserved slot back and wakes one waiter, which may then try to connect itself.
        lock.lock();
        --m_open;
        m_returned.notify_one();
        throw;
    }
}

void PostgresDatabase::giveBack(std::unique_ptr<PostgresConnection> connection) {
    {
        std::lock_guard lock(m_mutex);
        // A null or broken connection is not kept; its slot is freed instead.
        if (connection && connection->isUsable())
            m_idle.push_back(std::move(connection));
        else
            --m_open;
    }
    m_returned.notify_one();
    // A broken connection is closed here, outside the lock.
}

void PostgresDatabase::dropIdle() {
    std::vector<std::unique_ptr<PostgresConnection>> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Only idle connections leave the count; lent-out ones stay counted until giveBack decides
        // on them, and the swapped-out ones close when dropped goes out of scope, outside the
        // lock.
        m_open -= static_cast<int>(m_idle.size());
        dropped.swap(m_idle);
    }
    // Several slots may have been freed at once, so every waiter is woken.
    m_returned.notify_all();
}

template <typename Query> auto PostgresDatabase::read(Query query) {
    // Two attempts at most. Example: after a server restart, attempt 1 throws on a dead
    // connection, the idle ones are dropped, the Lease gives back the broken one, and attempt 2
    // opens a fresh connection; an error on a still-usable connection is rethrown at once.
    for (int attempt = 1;; ++attempt) {
        Lease connection(*this);
        try {
            // The result holds its own reference to the rows, so it stays readable after the Lease
            // returns the connection.
            return query(*connection);
        } catch (const DatabaseError&) {
            if (connection->isUsable() || attempt == 2)
                throw;
            // The idle connections went down with this one; none is tried.
            dropIdle();
        }
    }
}

void PostgresDatabase::createSchema() {
    Lease connection(*this);
    // Declared after the Lease, so on a throw the rollback runs before the connection goes back to
    // the pool.
    PostgresTransaction transaction(*connection);
    // Two instances starting on an empty database must not both create.
    connection->run("SELECT pg_advisory_xact_lock($1)", PostgresParameters().integer(kSchemaLock));
    for (const char* statement : kSchema)
        connection->run(statement);
    // Inserts only into an empty table, so running createSchema again leaves a single version row.
    connection->run("INSERT INTO halvecor_schema (version) SELECT $1::integer "
                    "WHERE NOT EXISTS (SELECT 1 FROM halvecor_schema)",
                    PostgresParameters().integer(kSchemaVersion));
    transaction.commit();
}

void PostgresDatabase::requireSchema() {
    Lease connection(*this);
    try {
        // No row, several rows or another version all fall through to the error below.
        const PostgresResult version = connection->run("SELECT version FROM halvecor_schema");
        if (version.rows() == 1 && version.integer(0, 0) == kSchemaVersion)
            return;
    } catch (const PostgresError& e) {
        // A missing table means no schema; any other server error propagates unchanged.
        if (e.sqlState() != kUndefinedTable)
            throw;
    }
    throw DatabaseError("the database has no signal service schema; run 'admin init' first");
}

std::optional<UserRecord> PostgresDatabase::findUser(const QString& login, Wait wait) {
    // Wait::Never is refused outright with WouldWait, because every read needs the server.
    if (wait == Wait::Never)
        throw WouldWait("a PostgreSQL read is a round trip to the server");
    const PostgresResult found = read([&](PostgresConnection& connection) {
        return connection.run(
            "SELECT password_hash, balance_cents, account FROM users WHERE login = $1",
            PostgresParameters().text(login));
    });
    if (found.rows() == 0)
        return std::nullopt;
    return userAt(found, login);
}

std::optional<Subscriber> PostgresDatabase::findSubscriber(const QString& login, qint64 lastId,
                                                           Wait wait) {
    if (wait == Wait::Never)
        throw WouldWait("a PostgreSQL read is a round trip to the server");
    // One statement: one round trip, and one snapshot of both tables.
    const PostgresResult found = read([&](PostgresConnection& connection) {
        // The subquery picks the smallest signal id above lastId: with lastId 5 and signals 4, 7
        // and 9 it gives 7. The LEFT JOIN keeps the user row when no signal is newer, leaving
        // columns 3 to 5 NULL.
        return connection.run(R"sql(
            SELECT u.password_hash, u.balance_cents, u.account,
                   s.id, s.text, to_char(s.published_at, 'YYYY-MM-DD HH24:MI:SS')
            FROM users AS u
            LEFT JOIN signals AS s ON s.id = (SELECT min(id) FROM signals WHERE id > $2)
            WHERE u.login = $1)sql",
                              PostgresParameters().text(login).integer(lastId));
    });
    if (found.rows() == 0)
        return std::nullopt;
    Subscriber subscriber{userAt(found, login), std::nullopt};
    // A NULL id means no signal newer than lastId, so next stays empty.
    if (!found.isNull(0, 3))
        subscriber.next = SignalRecord{found.integer(0, 3), found.text(0, 4), found.text(0, 5)};
    return subscriber;
}

bool PostgresDatabase::addUser(const NewUser& user) {
    // Runs once, without read()'s retry.
    Lease connection(*this);
    try {
        connection->run(R"sql(
            INSERT INTO users (login, password_hash, name, email, resemail, icq, phone,
                               balance_cents, account)
            VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9))sql",
                        PostgresParameters()
                            .text(user.login)
                            .text(user.passwordHash)
                            .text(user.name)
                            .text(user.email)
                            .text(user.resemail)
                            .text(user.icq)
                            .text(user.phone)
                            .integer(user.balanceCents)
                            .optionalText(user.account));
    } catch (const PostgresError& e) {
        // Another instance registered the login a moment before.
        if (e.sqlState() == kUniqueViolation)
            return false;
        throw;
    }
    return true;
}

// An unknown login changes no row, so the call returns false.
bool PostgresDatabase::setBalance(const QString& login, qint64 cents) {
    Lease connection(*this);
    return connection
               ->run("UPDATE users SET balance_cents = $2 WHERE login = $1",
                     PostgresParameters().text(login).integer(cents))
               .changedRows() == 1;
}

bool PostgresDatabase::setAccount(const QString& login, const std::optional<QString>& account) {
    Lease connection(*this);
    return connection
               ->run("UPDATE users SET account = $2 WHERE login = $1",
                     PostgresParameters().text(login).optionalText(account))
               .changedRows() == 1;
}

qint64 PostgresDatabase::publishSignal(const QString& text) {
    Lease connection(*this);
    PostgresTransaction transaction(*connection);
    // Ids are drawn and committed one publisher at a time: were a later id
    // visible before an earlier one, a poller past it would skip the earlier.
    connection->run("SELECT pg_advisory_xact_lock($1)", PostgresParameters().integer(kPublishLock));
    // RETURNING gives the id drawn while the advisory lock is held.
    const PostgresResult inserted = connection->run(
        "INSERT INTO signals (text) VALUES ($1) RETURNING id", PostgresParameters().text(text));
    transaction.commit();
    // The id is read from the result after the commit; the result outlives the transaction.
    return inserted.integer(0, 0);
}

QList<SignalRecord> PostgresDatabase::allSignals() {
    // Goes through read(), so a dropped connection is retried once; rows come ordered by id.
    const PostgresResult all = read([](PostgresConnection& connection) {
        return connection.run("SELECT id, text, to_char(published_at, 'YYYY-MM-DD HH24:MI:SS') "
                              "FROM signals ORDER BY id");
    });
    QList<SignalRecord> found;
    found.reserve(all.rows());
    for (int row = 0; row < all.rows(); ++row)
        found.append(signalAt(all, row));
    return found;
}
