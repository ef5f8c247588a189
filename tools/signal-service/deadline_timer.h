#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Runs callbacks at their due time on one thread of its own, so a delayed
// answer holds neither an event loop nor a worker while it waits.
class DeadlineTimer {
public:
    using Clock = std::chrono::steady_clock;

    DeadlineTimer();
    ~DeadlineTimer(); // runs what is still pending, then joins
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    void at(Clock::time_point due, std::function<void()> callback);
    // Runs every pending callback now, and later ones at once: for shutting down.
    void expediteAll();
    // Runs what is pending, then joins; later callbacks run on the caller's thread.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, std::function<void()>> m_pending;
    bool m_expedite = false;
    bool m_stopping = false;
    std::thread m_thread;
};
