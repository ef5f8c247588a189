#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that run posted jobs in order of arrival. The HTTP event
// loop hands them the work that may block (SQLite, password hashing), so a
// slow job never stalls the connections around it.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool(); // finishes every posted job, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    // Runs what is queued, then joins; later posts run on the caller's thread.
    void finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_finishing = false;
    std::vector<std::thread> m_threads;
};
