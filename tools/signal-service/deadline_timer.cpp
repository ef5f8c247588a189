/*
 * Runs callbacks at their due time on a worker thread started in the constructor. Callbacks wait
 * in a multimap ordered by due time, under one mutex and one condition variable. Once expediting
 * is set, every pending and later callback runs without waiting. After finish, at() runs callbacks
 * on the caller's thread.
 */
#include "deadline_timer.h"

// m_thread is declared last, so the mutex, condition variable and map exist before run starts.
DeadlineTimer::DeadlineTimer()
    : m_thread([this] { run(); }) {}

DeadlineTimer::~DeadlineTimer() {
    finish();
}

void DeadlineTimer::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_expedite = true;
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DeadlineTimer::at(Clock::time_point due, std::function<void()> callback) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            // While expediting, a new callback is filed under time_point::min(), so it sorts ahead
            // of any pending one.
            m_pending.emplace(m_expedite ? Clock::time_point::min() : due, std::move(callback));
            m_wake.notify_one();
            return;
        }
    }
    callback();
}

void DeadlineTimer::expediteAll() {
    {
        std::lock_guard lock(m_mutex);
        m_expedite = true;
    }
    m_wake.notify_all();
}

void DeadlineTimer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_pending.empty()) {
            if (m_stopping)
                return;
            m_wake.wait(lock);
            continue;
        }
        const auto first = m_pending.begin();
        if (!m_expedite && first->first > Clock::now()) {
            m_wake.wait_until(lock, first->first);
            continue;
        }
        std::function<void()> callback = std::move(first->second);
        m_pending.erase(first);
        // The lock is released while the callback runs, so a callback may itself call at() without
        // deadlocking.
        lock.unlock();
        callback();
        lock.lock();
    }
}
