#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

// libmicrohttpd daemons, one per thread, all on one listening socket, each
// driven by a loop of ours that waits on the daemon's epoll set and then
// runs the daemon without waiting. libmicrohttpd 0.9.75's own threads can
// fall asleep with a whole batch of ready connections unserved: when an
// epoll_wait fills all 128 of its slots it waits again with the timeout
// worked out before the batch, up to the idle timeout. MHD_run never waits,
// so each batch is served before the loop sleeps again.
class MhdEventLoops {
public:
    // Makes one daemon on the listening socket, started with MHD_USE_EPOLL
    // and without an internal thread.
    using DaemonFactory = std::function<MHD_Daemon*(int listenFd)>;

    MhdEventLoops(unsigned threads, int listenFd, const DaemonFactory& makeDaemon);
    ~MhdEventLoops(); // stopAccepting(), then stop()
    MhdEventLoops(const MhdEventLoops&) = delete;
    MhdEventLoops& operator=(const MhdEventLoops&) = delete;

    // Resumes a suspended connection from any thread. A daemon without an
    // internal thread has no wake-up of its own, so its loop is woken here.
    void resume(MHD_Connection* connection);

    // Every daemon stops accepting; connections already open are served on.
    // The listening socket is the caller's to close afterwards.
    void stopAccepting();
    // Ends the loops and stops the daemons, closing every connection still
    // open; the listening socket stays open.
    void stop();

private:
    struct Loop {
        MHD_Daemon* daemon = nullptr;
        int wakeFd = -1; // an eventfd
        bool quiesced = false;
        std::thread thread;
    };

    void run(Loop& loop);
    static void wake(const Loop& loop);

    std::vector<std::unique_ptr<Loop>> m_loops;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_quiesceAsked = false;
    std::mutex m_mutex;
    std::condition_variable m_quiesced;
    bool m_stopped = false;
};
