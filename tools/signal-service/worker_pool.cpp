/*
 * Runs queued jobs on a fixed set of threads. post appends under the mutex and wakes one thread,
 * and each thread takes jobs from the front. finish sets the flag, wakes every thread and joins
 * them once the queue is drained.
 */
#include "worker_pool.h"

WorkerPool::WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    finish();
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        // Once finish has begun, the job runs on the caller's thread, so a late post is never
        // dropped.
        if (!m_finishing) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job();
}

void WorkerPool::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_finishing || !m_jobs.empty(); });
            // A thread exits only when finishing is set and the queue is empty, so finish lets the
            // queue drain first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs outside the lock, so other threads can post and take jobs while it runs.
        job();
    }
}
