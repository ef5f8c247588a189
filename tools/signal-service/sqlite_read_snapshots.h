#pragma once

#include "sqlite_statement.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads that must not wait (the server's event threads) share one read
// transaction per thread for up to a millisecond. Beginning and ending a
// transaction takes lock calls on the WAL index, each contended by the other
// threads, and those cost more than the read itself. A write of this process
// ends every shared transaction at once; one of another process (an admin
// command) is seen within the millisecond. None is held longer than that.
class SqliteReadSnapshots {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kMaxAge = std::chrono::milliseconds(1);

    using Opener = std::function<std::unique_ptr<SqliteConnection>()>;
    explicit SqliteReadSnapshots(Opener open);
    ~SqliteReadSnapshots();
    SqliteReadSnapshots(const SqliteReadSnapshots&) = delete;
    SqliteReadSnapshots& operator=(const SqliteReadSnapshots&) = delete;

    // Runs read(connection) inside this thread's shared transaction. Its
    // statements must be finished when it returns. What it throws ends the
    // transaction, so the next read starts afresh.
    template <typename Read> auto read(Read&& read) {
        Snapshot& snapshot = current();
        std::lock_guard lock(snapshot.mutex);
        SqliteConnection& connection = begin(snapshot);
        try {
            return read(connection);
        } catch (...) {
            end(snapshot);
            throw;
        }
    }

    // After a write of this process is committed: later reads see it.
    void written() { m_writes.fetch_add(1, std::memory_order_release); }

private:
    struct Snapshot {
        std::mutex mutex;
        std::thread::id owner;
        std::unique_ptr<SqliteConnection> connection;
        bool open = false;
        Clock::time_point openedAt;
        std::uint64_t writesSeen = 0;
    };

    Snapshot& current();
    SqliteConnection& begin(Snapshot& snapshot);
    void end(Snapshot& snapshot);
    void wakeReaper();
    void reap();
    bool endExpired();

    const Opener m_open;
    const std::uint64_t m_id;
    std::atomic<std::uint64_t> m_writes = 0;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Snapshot>> m_snapshots;

    // Ends the transactions their threads left open. It sleeps while none
    // is open, so an idle service has no wake-ups for it.
    std::atomic<bool> m_reaperArmed = false;
    std::mutex m_reaperMutex;
    std::condition_variable m_reaperWake;
    bool m_stopping = false;
    std::thread m_reaper;
};
