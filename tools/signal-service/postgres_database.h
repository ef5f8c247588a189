#pragma once

#include "signal_database.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class PostgresConnection;

// The store on a PostgreSQL server: several service instances, on one
// machine or several, share it. Holds a few connections, opened as the
// server's workers need them and dropped when the server goes away.
class PostgresDatabase final : public SignalDatabase {
public:
    // Connects once at once, so a wrong URI is reported at start.
    explicit PostgresDatabase(const QString& uri);
    ~PostgresDatabase() override;

    void createSchema() override;
    void requireSchema() override;

    std::optional<UserRecord> findUser(const QString& login, Wait wait) override;
    std::optional<Subscriber> findSubscriber(const QString& login, qint64 lastId,
                                             Wait wait) override;
    // Every read is a round trip to the server.
    bool readsWithoutWaiting() const override { return false; }
    bool addUser(const NewUser& user) override;
    bool setBalance(const QString& login, qint64 cents) override;
    bool setAccount(const QString& login, const std::optional<QString>& account) override;

    qint64 publishSignal(const QString& text) override;
    QList<SignalRecord> allSignals() override;

private:
    class Lease;

    std::unique_ptr<PostgresConnection> take();
    void giveBack(std::unique_ptr<PostgresConnection> connection);
    void dropIdle();
    // Runs a query that changes nothing; once more on a fresh connection
    // when the server dropped the one it had (a restart, a failover).
    template <typename Query> auto read(Query query);

    const QString m_uri;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<PostgresConnection>> m_idle;
    int m_open = 0; // idle plus lent out
};
