/*
 * Keeps recent sign-in failures in two tables under one mutex, one keyed by login and one by peer
 * host. admit() runs before a credential check: it returns the earliest moment the check may run,
 * and pushes each slowed key's next slot one delay further. failed() counts a failure in both
 * tables and returns when its answer may be sent. succeeded() forgets the login's count. An entry
 * quiet for longer than the quiet period is dropped when it is looked up, when it fails again, or
 * when a full table is pruned.
 */
#include "login_throttle.h"

#include <algorithm>

LoginThrottle::LoginThrottle()
    : LoginThrottle(Policy{}) {}

LoginThrottle::LoginThrottle(Policy policy)
    : m_policy(policy) {}

// With the default policy (3 free failures, 250 ms first delay, 8 s cap): 3 failures give 0, 4
// give 250 ms, 5 give 500 ms, 8 give 4 s, 9 and more give 8 s. The loop stops at the cap, so a
// large count never overflows the delay.
std::chrono::milliseconds LoginThrottle::delayAfter(int failures, int freeFailures) const {
    const int beyond = failures - freeFailures;
    if (beyond <= 0)
        return std::chrono::milliseconds(0);
    auto delay = m_policy.firstDelay;
    for (int i = 1; i < beyond && delay < m_policy.maxDelay; ++i)
        delay *= 2;
    return std::min(delay, m_policy.maxDelay);
}

LoginThrottle::Failures* LoginThrottle::find(Table& table, const std::string& key,
                                             Clock::time_point now) {
    const auto found = table.find(key);
    if (found == table.end())
        return nullptr;
    // A stale entry is erased here, so an old count neither slows nor refuses a new check.
    if (now - found->second.last > m_policy.quietPeriod) {
        table.erase(found);
        return nullptr;
    }
    return &found->second;
}

std::optional<LoginThrottle::Clock::time_point> LoginThrottle::admit(const std::string& login,
                                                                     const std::string& peer) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    Failures* byLogin = find(m_logins, login, now);
    Failures* byPeer = find(m_peers, peer, now);
    const auto loginDelay = byLogin ? delayAfter(byLogin->count, m_policy.freeFailuresPerLogin)
                                    : decltype(m_policy.firstDelay){0};
    const auto peerDelay = byPeer ? delayAfter(byPeer->count, m_policy.freeFailuresPerPeer)
                                  : decltype(m_policy.firstDelay){0};
    Clock::time_point slot = now;
    // until is only waited for while the key is past its free failures.
    if (loginDelay.count() > 0)
        slot = std::max(slot, byLogin->until);
    if (peerDelay.count() > 0)
        slot = std::max(slot, byPeer->until);
    // Refreshed here because find() may have erased entries.
    m_failingLogins = m_logins.size(); // find() forgets quiet ones
    // A refusal reserves nothing, so refused calls never push later checks further out.
    if (slot - now > m_policy.longestQueue)
        return std::nullopt;
    // The next check of a slowed login or peer comes one delay after this one.
    if (loginDelay.count() > 0)
        byLogin->until = slot + loginDelay;
    if (peerDelay.count() > 0)
        byPeer->until = slot + peerDelay;
    return slot;
}

void LoginThrottle::prune(Table& table, Clock::time_point now) {
    if (table.size() < m_policy.maxTracked)
        return;
    // Quiet entries go first; if the table is still full, entries are removed in the map's own
    // order until there is room for one more.
    std::erase_if(
        table, [&](const auto& entry) { return now - entry.second.last > m_policy.quietPeriod; });
    // A flood of distinct names must not grow the table without end.
    while (table.size() >= m_policy.maxTracked)
        table.erase(table.begin());
}

LoginThrottle::Clock::time_point LoginThrottle::recordFailure(Table& table, const std::string& key,
                                                              int freeFailures,
                                                              Clock::time_point now) {
    // Pruning happens only when a new key is added, so updating a known key never evicts another.
    if (table.find(key) == table.end())
        prune(table, now);
    Failures& failures = table[key];
    // This entry may not have been passed through find(), so a quiet period is checked again here.
    if (failures.count > 0 && now - failures.last > m_policy.quietPeriod)
        failures = Failures{};
    // Capped so that the count cannot overflow an int.
    failures.count = std::min(failures.count + 1, 1'000);
    failures.last = now;
    const auto delay = delayAfter(failures.count, freeFailures);
    if (delay.count() == 0)
        return now;
    // Keeps the later of a slot reserved by admit() and this failure's own delay.
    failures.until = std::max(failures.until, now + delay);
    return now + delay;
}

LoginThrottle::Clock::time_point LoginThrottle::failed(const std::string& login,
                                                       const std::string& peer) {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    const Clock::time_point due =
        std::max(recordFailure(m_logins, login, m_policy.freeFailuresPerLogin, now),
                 recordFailure(m_peers, peer, m_policy.freeFailuresPerPeer, now));
    m_failingLogins = m_logins.size();
    return due;
}

void LoginThrottle::succeeded(const std::string& login) {
    // Read without the lock: when no login has failed, a success does not take the mutex.
    if (m_failingLogins == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_logins.erase(login);
    m_failingLogins = m_logins.size();
}
