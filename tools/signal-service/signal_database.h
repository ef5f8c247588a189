#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the database, with the database's own description.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read that would have had to wait: for a lock another writer holds, or
// for a server across the network.
class WouldWait : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

struct UserRecord {
    QString login;
    QString passwordHash; // crypto_pwhash_str; never the password itself
    qint64 balanceCents = 0;
    std::optional<QString> account; // the subscribed trading account
};

struct NewUser {
    QString login;
    QString passwordHash;
    QString name;
    QString email;
    QString resemail;
    QString icq;
    QString phone;
    qint64 balanceCents = 0;
    std::optional<QString> account;
};

struct SignalRecord {
    qint64 id = 0;
    QString text;
    QString publishedAt; // "YYYY-MM-DD HH:MM:SS", UTC
};

// A user with the first signal after the one they last got.
struct Subscriber {
    UserRecord user;
    std::optional<SignalRecord> next;
};

// The service's store of accounts and published signals. Safe to use from
// the server's worker threads; admin processes and other service instances
// may write the same store concurrently.
class SignalDatabase {
public:
    enum class Open { CreateIfMissing, MustExist };
    // Never: throw WouldWait rather than wait, for a caller that must not
    // stall (an event loop); it hands the read to a thread that may wait.
    enum class Wait { AsNeeded, Never };

    virtual ~SignalDatabase() = default;

    virtual void createSchema() = 0;
    // Throws DatabaseError unless createSchema() has run on this store.
    virtual void requireSchema() = 0;

    [[nodiscard]] virtual std::optional<UserRecord> findUser(const QString& login,
                                                             Wait wait = Wait::AsNeeded) = 0;
    // The user and the first signal after lastId, read at one moment: one
    // round trip for a poll.
    [[nodiscard]] virtual std::optional<Subscriber>
    findSubscriber(const QString& login, qint64 lastId, Wait wait = Wait::AsNeeded) = 0;
    // Whether a read with Wait::Never can ever succeed.
    [[nodiscard]] virtual bool readsWithoutWaiting() const = 0;
    // False when the login is taken, also when another writer took it a moment
    // before: the login is unique in the store itself.
    [[nodiscard]] virtual bool addUser(const NewUser& user) = 0;
    [[nodiscard]] virtual bool setBalance(const QString& login,
                                          qint64 cents) = 0; // false: no such user
    [[nodiscard]] virtual bool setAccount(const QString& login,
                                          const std::optional<QString>& account) = 0; // likewise

    // The new signal's id. Ids become visible in increasing order, so a
    // reader that has seen one id never misses a smaller one later.
    virtual qint64 publishSignal(const QString& text) = 0;
    [[nodiscard]] virtual QList<SignalRecord> allSignals() = 0;

protected:
    SignalDatabase() = default;
    SignalDatabase(const SignalDatabase&) = delete;
    SignalDatabase& operator=(const SignalDatabase&) = delete;
};

// "postgresql://..." or "postgres://..." is a PostgreSQL connection URI;
// anything else is the path of a SQLite file.
[[nodiscard]] bool isPostgresLocation(const QString& location);
[[nodiscard]] std::unique_ptr<SignalDatabase> openSignalDatabase(const QString& location,
                                                                 SignalDatabase::Open mode);
// The location as it may be printed: a URI without its password.
[[nodiscard]] QString displayLocation(const QString& location);
