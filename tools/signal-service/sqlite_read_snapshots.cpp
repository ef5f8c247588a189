#include "sqlite_read_snapshots.h"

#include <pthread.h>

namespace {

std::atomic<std::uint64_t> lastId = 0;

} // namespace

SqliteReadSnapshots::SqliteReadSnapshots(Opener open)
    : m_open(std::move(open))
    , m_id(++lastId) {}

SqliteReadSnapshots::~SqliteReadSnapshots() {
    {
        std::lock_guard lock(m_reaperMutex);
        m_stopping = true;
    }
    m_reaperWake.notify_one();
    if (m_reaper.joinable())
        m_reaper.join();
    for (const auto& snapshot : m_snapshots) {
        std::lock_guard lock(snapshot->mutex);
        end(*snapshot);
    }
}

SqliteReadSnapshots::Snapshot& SqliteReadSnapshots::current() {
    // The last set of snapshots this thread used, told apart by id rather
    // than by address, which a later set may reuse.
    thread_local std::uint64_t cachedId = 0;
    thread_local Snapshot* cached = nullptr;
    if (cachedId == m_id)
        return *cached;
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(m_mutex);
    Snapshot* found = nullptr;
    for (const auto& snapshot : m_snapshots) {
        if (snapshot->owner == self)
            found = snapshot.get();
    }
    if (!found) {
        found = m_snapshots.emplace_back(std::make_unique<Snapshot>()).get();
        found->owner = self;
    }
    cachedId = m_id;
    cached = found;
    return *found;
}

SqliteConnection& SqliteReadSnapshots::begin(Snapshot& snapshot) {
    const auto now = Clock::now();
    const std::uint64_t writes = m_writes.load(std::memory_order_acquire);
    if (snapshot.open && (now - snapshot.openedAt >= kMaxAge || snapshot.writesSeen != writes))
        end(snapshot);
    if (!snapshot.connection)
        snapshot.connection = m_open();
    if (!snapshot.open) {
        // Deferred: the snapshot is taken by the first read inside it.
        snapshot.connection->execute("BEGIN");
        snapshot.open = true;
        snapshot.openedAt = now;
        snapshot.writesSeen = writes;
        wakeReaper();
    }
    return *snapshot.connection;
}

void SqliteReadSnapshots::end(Snapshot& snapshot) {
    if (!snapshot.open)
        return;
    snapshot.open = false;
    try {
        snapshot.connection->execute("COMMIT");
    } catch (const DatabaseError&) {
        // Still inside its transaction: a fresh connection takes its place.
        snapshot.connection.reset();
    }
}

// Only the first opening after the reaper went to sleep costs a wake-up.
void SqliteReadSnapshots::wakeReaper() {
    if (m_reaperArmed.exchange(true, std::memory_order_acq_rel))
        return;
    std::lock_guard lock(m_reaperMutex);
    if (!m_reaper.joinable())
        m_reaper = std::thread([this] { reap(); });
    m_reaperWake.notify_one();
}

void SqliteReadSnapshots::reap() {
    // Started from whichever thread read first; named for itself in ps and gdb.
    pthread_setname_np(pthread_self(), "sqlite-reaper");
    std::unique_lock lock(m_reaperMutex);
    while (!m_stopping) {
        if (!m_reaperArmed.load(std::memory_order_acquire)) {
            m_reaperWake.wait(lock, [this] {
                return m_stopping || m_reaperArmed.load(std::memory_order_acquire);
            });
            continue;
        }
        if (m_reaperWake.wait_for(lock, kMaxAge, [this] { return m_stopping; }))
            break;
        lock.unlock();
        // Disarmed before looking: a transaction opened meanwhile arms it again.
        m_reaperArmed.store(false, std::memory_order_release);
        if (endExpired())
            m_reaperArmed.store(true, std::memory_order_release);
        lock.lock();
    }
}

// Whether any transaction is still open, too young to end.
bool SqliteReadSnapshots::endExpired() {
    const auto now = Clock::now();
    bool young = false;
    std::lock_guard lock(m_mutex);
    for (const auto& snapshot : m_snapshots) {
        std::lock_guard inUse(snapshot->mutex);
        if (!snapshot->open)
            continue;
        if (now - snapshot->openedAt >= kMaxAge)
            end(*snapshot);
        else
            young = true;
    }
    return young;
}
