#pragma once

#include "signal_database.h"
#include "sqlite_read_snapshots.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

class SqliteConnection;

// The store in one SQLite file: the service on one machine. Each thread that
// uses it at a moment gets a connection of its own, so that readers never
// queue behind one another (the file is in WAL mode) nor behind a writer.
class SqliteDatabase final : public SignalDatabase {
public:
    SqliteDatabase(const QString& path, Open mode);
    ~SqliteDatabase() override;

    void createSchema() override;
    void requireSchema() override;

    std::optional<UserRecord> findUser(const QString& login, Wait wait) override;
    std::optional<Subscriber> findSubscriber(const QString& login, qint64 lastId,
                                             Wait wait) override;
    bool readsWithoutWaiting() const override { return true; }
    bool addUser(const NewUser& user) override;
    bool setBalance(const QString& login, qint64 cents) override;
    bool setAccount(const QString& login, const std::optional<QString>& account) override;

    qint64 publishSignal(const QString& text) override;
    QList<SignalRecord> allSignals() override;

private:
    class Lease;

    std::unique_ptr<SqliteConnection> take();
    void giveBack(std::unique_ptr<SqliteConnection> connection);

    const QByteArray m_file;
    SqliteReadSnapshots m_snapshots;
    std::mutex m_mutex;
    // One per thread that has used the store at once: a few, never more
    // than the server's threads.
    std::vector<std::unique_ptr<SqliteConnection>> m_idle;
};
