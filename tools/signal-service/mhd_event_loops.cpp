/*
 * Runs several libmicrohttpd daemons that share one listening socket. Each daemon has its own
 * thread, which polls the daemon's epoll descriptor together with an eventfd used to wake it.
 * resume() resumes a suspended connection and wakes the loop that owns its daemon, so the answer
 * goes out without waiting for a timeout. Shutdown takes two steps. stopAccepting() has each loop
 * quiesce its daemon on its own thread and waits until all have done so. stop() then joins the
 * threads, stops the daemons and closes the eventfds. The destructor does both.
 */
#include "mhd_event_loops.h"

#include <microhttpd.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

MhdEventLoops::MhdEventLoops(unsigned threads, int listenFd, const DaemonFactory& makeDaemon) {
    for (unsigned i = 0; i < threads; ++i) {
        auto loop = std::make_unique<Loop>();
        loop->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // A daemon is made only if its eventfd opened. On failure, stop() tears down the loops
        // already built, whose threads have not started yet.
        loop->daemon = loop->wakeFd >= 0 ? makeDaemon(listenFd) : nullptr;
        if (!loop->daemon) {
            if (loop->wakeFd >= 0)
                ::close(loop->wakeFd);
            stop();
            throw std::runtime_error("cannot start the HTTP server's event loops");
        }
        m_loops.push_back(std::move(loop));
    }
    // Threads start only once every daemon exists, so a failed start never leaves a thread
    // running. Each Loop is held by unique_ptr, so the reference a thread keeps stays valid.
    for (const auto& loop : m_loops)
        loop->thread = std::thread([this, &loop = *loop] { run(loop); });
}

MhdEventLoops::~MhdEventLoops() {
    stopAccepting();
    stop();
}

void MhdEventLoops::wake(const Loop& loop) {
    const std::uint64_t one = 1;
    // Adds one to the eventfd counter. A failed write is ignored, because a full counter already
    // wakes the loop.
    [[maybe_unused]] const ssize_t written = ::write(loop.wakeFd, &one, sizeof one);
}

void MhdEventLoops::resume(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_DAEMON);
    // Resumed before the wake, so the woken loop finds the connection ready to run.
    MHD_resume_connection(connection);
    for (const auto& loop : m_loops) {
        if (info && loop->daemon == info->daemon)
            wake(*loop);
    }
}

// A daemon is quiesced on its own thread: libmicrohttpd changes its epoll
// set there, and must not do so while the loop runs the daemon.
void MhdEventLoops::stopAccepting() {
    std::unique_lock lock(m_mutex);
    // After stop() the loops are gone, and waiting for them to quiesce would never end.
    if (m_stopped)
        return;
    m_quiesceAsked = true;
    for (const auto& loop : m_loops)
        wake(*loop);
    m_quiesced.wait(lock, [this] {
        for (const auto& loop : m_loops) {
            if (!loop->quiesced)
                return false;
        }
        return true;
    });
}

void MhdEventLoops::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    m_stopping = true;
    for (const auto& loop : m_loops) {
        if (loop->thread.joinable()) {
            wake(*loop);
            loop->thread.join();
        }
    }
    for (const auto& loop : m_loops) {
        // Quiesced, a daemon leaves the shared listening socket open.
        if (!loop->quiesced)
            MHD_quiesce_daemon(loop->daemon);
        MHD_stop_daemon(loop->daemon);
        ::close(loop->wakeFd);
    }
    m_loops.clear();
}

void MhdEventLoops::run(Loop& loop) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(loop.daemon, MHD_DAEMON_INFO_EPOLL_FD);
    pollfd waits[2] = {{info ? info->epoll_fd : -1, POLLIN, 0}, {loop.wakeFd, POLLIN, 0}};
    while (!m_stopping) {
        if (m_quiesceAsked && !loop.quiesced) {
            MHD_quiesce_daemon(loop.daemon);
            std::lock_guard lock(m_mutex);
            loop.quiesced = true;
            m_quiesced.notify_all();
        }
        MHD_UNSIGNED_LONG_LONG due = 0;
        // A timeout from the daemon is capped at INT_MAX milliseconds for poll.
        int timeout = -1; // nothing pending, no connection to time out: wait for events
        if (MHD_get_timeout(loop.daemon, &due) == MHD_YES)
            timeout = due > INT_MAX ? INT_MAX : static_cast<int>(due);
        // Reading the eventfd resets its counter, so the next poll blocks again until there is a
        // new wake.
        if (::poll(waits, 2, timeout) > 0 && (waits[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(loop.wakeFd, &count, sizeof count);
        }
        // Runs after every poll return, whether the cause was socket activity, a wake or a
        // timeout.
        MHD_run(loop.daemon);
    }
}
