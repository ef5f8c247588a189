#pragma once

#include "sqlite_statement.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>

struct sqlite3;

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
    QString publishedAt;
};

// The service's SQLite database: accounts and published signals. Safe to use
// from the server's worker threads; an admin process may write concurrently.
class SignalDatabase {
public:
    enum class Open { CreateIfMissing, MustExist };

    SignalDatabase(const QString& path, Open mode);
    ~SignalDatabase();
    SignalDatabase(const SignalDatabase&) = delete;
    SignalDatabase& operator=(const SignalDatabase&) = delete;

    void createSchema();
    // Throws DatabaseError unless createSchema() has run on this file.
    void requireSchema();

    std::optional<UserRecord> findUser(const QString& login);
    bool addUser(const NewUser& user);                   // false when the login is taken
    bool setBalance(const QString& login, qint64 cents); // false: no such user
    bool setAccount(const QString& login, const std::optional<QString>& account); // likewise

    qint64 publishSignal(const QString& text); // the new signal's id
    std::optional<SignalRecord> nextSignalAfter(qint64 lastId);
    QList<SignalRecord> allSignals();

private:
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};
