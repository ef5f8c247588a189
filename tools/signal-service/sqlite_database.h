#pragma once

#include "signal_database.h"

#include <mutex>

struct sqlite3;

// The store in one SQLite file: the service on one machine.
class SqliteDatabase final : public SignalDatabase {
public:
    SqliteDatabase(const QString& path, Open mode);
    ~SqliteDatabase() override;

    void createSchema() override;
    void requireSchema() override;

    std::optional<UserRecord> findUser(const QString& login) override;
    bool addUser(const NewUser& user) override;
    bool setBalance(const QString& login, qint64 cents) override;
    bool setAccount(const QString& login, const std::optional<QString>& account) override;

    qint64 publishSignal(const QString& text) override;
    std::optional<SignalRecord> nextSignalAfter(qint64 lastId) override;
    QList<SignalRecord> allSignals() override;

private:
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};
