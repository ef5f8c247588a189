#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Slows password guessing down: after a few failed sign-ins for one login, or
// from one peer address, each further failure is answered later, the delay
// doubling up to a cap; a login's count ends with its next success, and any
// count is forgotten after a quiet period. While a login or peer is being
// slowed, its checks are also spaced apart by the current delay, so parallel
// guesses are no faster than sequential ones; once too many wait, the next
// are refused without a check at all.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Policy {
        int freeFailuresPerLogin = 3;
        int freeFailuresPerPeer = 6;
        std::chrono::milliseconds firstDelay{250};
        std::chrono::milliseconds maxDelay{8'000};
        std::chrono::seconds quietPeriod{900};
        std::chrono::seconds longestQueue{30};
        std::size_t maxTracked = 100'000; // logins and peers each
    };

    LoginThrottle();
    explicit LoginThrottle(Policy policy);

    // Reserves the moment a check for this login from this peer may run;
    // nothing when it would be too far ahead: refuse without checking.
    std::optional<Clock::time_point> admit(const std::string& login, const std::string& peer);
    // Records a failure; returns when its answer may leave.
    Clock::time_point failed(const std::string& login, const std::string& peer);
    void succeeded(const std::string& login);

private:
    struct Failures {
        int count = 0;
        Clock::time_point until;
        Clock::time_point last;
    };
    using Table = std::unordered_map<std::string, Failures>;

    Clock::time_point recordFailure(Table& table, const std::string& key, int freeFailures,
                                    Clock::time_point now);
    std::chrono::milliseconds delayAfter(int failures, int freeFailures) const;
    Failures* find(Table& table, const std::string& key, Clock::time_point now);
    void prune(Table& table, Clock::time_point now);

    Policy m_policy;
    std::mutex m_mutex;
    // How many logins m_logins holds, read without the lock: every success
    // clears its login, and a success where none failed need not queue for it.
    std::atomic<std::size_t> m_failingLogins = 0;
    Table m_logins;
    Table m_peers;
};
