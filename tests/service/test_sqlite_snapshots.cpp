// Reads that must not wait share a read transaction for a moment: they see
// this process's writes at once, another's within that moment, and never
// hold the WAL once the moment is over.

#include "tools/signal-service/sqlite_database.h"
#include "tools/signal-service/sqlite_statement.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using Wait = SignalDatabase::Wait;

NewUser user(const QString& login) {
    NewUser added;
    added.login = login;
    added.passwordHash = QStringLiteral("$argon2id$stand-in");
    return added;
}

qint64 nextSignalId(SignalDatabase& database, const QString& login) {
    const std::optional<Subscriber> found = database.findSubscriber(login, 0, Wait::Never);
    return found && found->next ? found->next->id : 0;
}

// Past the age a shared transaction may reach, with room for a busy machine.
void waitPastTheSharedMoment() {
    QTest::qWait(int(std::chrono::milliseconds(SqliteReadSnapshots::kMaxAge).count()) + 50);
}

} // namespace

class TestSqliteSnapshots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ownWritesSeenAtOnce();
    void otherWritersSeenOnceTheMomentIsOver();
    void idleReaderLeavesTheWal();
    void readersOnSeveralThreads();

private:
    QString path() const { return m_dir.filePath(QStringLiteral("signals.db")); }

    QTemporaryDir m_dir;
    std::unique_ptr<SqliteDatabase> m_database;
};

void TestSqliteSnapshots::init() {
    QVERIFY(m_dir.isValid());
    QFile::remove(path());
    m_database = std::make_unique<SqliteDatabase>(path(), SignalDatabase::Open::CreateIfMissing);
    m_database->createSchema();
    QVERIFY(m_database->addUser(user(QStringLiteral("anna"))));
}

void TestSqliteSnapshots::cleanup() {
    m_database.reset();
}

// Each write is followed at once by the read that shows it, with a shared
// transaction open from the read before.
void TestSqliteSnapshots::ownWritesSeenAtOnce() {
    SqliteDatabase& db = *m_database;
    const QString anna = QStringLiteral("anna");
    struct Step {
        const char* what;
        std::function<void()> write;
        std::function<bool()> seen;
    };
    const Step steps[] = {
        {"a signal", [&] { db.publishSignal(QStringLiteral("BUY")); },
         [&] { return nextSignalId(db, anna) == 1; }},
        {"a new user", [&] { QVERIFY(db.addUser(user(QStringLiteral("boris")))); },
         [&] { return db.findUser(QStringLiteral("boris"), Wait::Never).has_value(); }},
        {"a balance", [&] { QVERIFY(db.setBalance(anna, 1250)); },
         [&] { return db.findUser(anna, Wait::Never)->balanceCents == 1250; }},
        {"an account", [&] { QVERIFY(db.setAccount(anna, QStringLiteral("A-7"))); },
         [&] { return db.findUser(anna, Wait::Never)->account == QStringLiteral("A-7"); }},
    };
    for (const Step& step : steps) {
        QVERIFY(db.findSubscriber(anna, 0, Wait::Never).has_value()); // opens the shared one
        step.write();
        QVERIFY2(step.seen(), step.what);
    }
}

void TestSqliteSnapshots::otherWritersSeenOnceTheMomentIsOver() {
    const QString anna = QStringLiteral("anna");
    QCOMPARE(nextSignalId(*m_database, anna), 0);
    // Another process: its writes are not this store's own.
    SqliteDatabase admin(path(), SignalDatabase::Open::MustExist);
    const qint64 id = admin.publishSignal(QStringLiteral("SELL"));
    waitPastTheSharedMoment();
    QCOMPARE(nextSignalId(*m_database, anna), id);
}

// A reader gone quiet keeps no transaction: a checkpoint can empty the WAL.
void TestSqliteSnapshots::idleReaderLeavesTheWal() {
    SqliteDatabase admin(path(), SignalDatabase::Open::MustExist);
    admin.publishSignal(QStringLiteral("BUY"));
    QCOMPARE(nextSignalId(*m_database, QStringLiteral("anna")), 1);
    admin.publishSignal(QStringLiteral("SELL")); // a frame past the reader's snapshot
    waitPastTheSharedMoment();

    SqliteConnection checkpointer(QFile::encodeName(path()), SQLITE_OPEN_READWRITE);
    checkpointer.setBusyTimeout(0);
    Statement checkpoint(checkpointer, "PRAGMA wal_checkpoint(TRUNCATE)");
    QVERIFY(checkpoint.step());
    QCOMPARE(checkpoint.integer(0), 0); // not blocked by a reader
    QCOMPARE(checkpoint.integer(1), 0); // the WAL is empty
}

// Event threads read while a worker writes: what each thread sees only moves
// forward, and every one ends on the last write.
void TestSqliteSnapshots::readersOnSeveralThreads() {
    constexpr int kWrites = 300;
    const QString anna = QStringLiteral("anna");
    std::atomic<bool> writing = true;
    std::atomic<int> wentBack = 0;
    std::atomic<qint64> lastSeen[2] = {-1, -1};
    const auto reader = [&](int index) {
        qint64 newest = 0;
        const auto readOnce = [&] {
            const qint64 balance = m_database->findUser(anna, Wait::Never)->balanceCents;
            if (balance < newest)
                ++wentBack;
            newest = balance;
        };
        while (writing)
            readOnce();
        std::this_thread::sleep_for(SqliteReadSnapshots::kMaxAge * 2);
        readOnce();
        lastSeen[index] = newest;
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    for (int cents = 1; cents <= kWrites; ++cents)
        QVERIFY(m_database->setBalance(anna, cents));
    writing = false;
    first.join();
    second.join();
    QCOMPARE(wentBack.load(), 0);
    QCOMPARE(lastSeen[0].load(), kWrites);
    QCOMPARE(lastSeen[1].load(), kWrites);
}

QTEST_GUILESS_MAIN(TestSqliteSnapshots)
#include "test_sqlite_snapshots.moc"
