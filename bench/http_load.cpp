/*
 * One thread drives many loopback connections through epoll. Connections open up front and
 * register with their index as epoll data. The main loop sends every request that is due, then
 * waits on epoll until the next one is due, at most 100 ms. onReadable gathers bytes until
 * wholeAnswer finds a complete answer, records it and schedules the next send. At the deadline, a
 * 5-second grace lets answers still out arrive before they count as failures.
 */
#include "http_load.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// fd is -1 once closed or never opened. received keeps bytes not yet taken as whole answers, and
// nextSend is when the next request is due.
struct Connection {
    int fd = -1;
    std::string received;
    size_t sentBytes = 0;
    bool waiting = false; // a request is out
    Clock::time_point sentAt;
    Clock::time_point nextSend;
};

// The length of a whole answer at the front of `data`, or 0 while incomplete.
size_t wholeAnswer(const std::string& data, int& status) {
    const size_t end = data.find("\r\n\r\n");
    if (end == std::string::npos)
        return 0;
    // Offset 9 is the status in "HTTP/1.1 200 OK": atoi reads 200. In "HTTP/1.1 200
    // OK\r\nContent-Length: 5\r\n\r\nhello", the head ends at 34 and the answer is 34+4+5 = 43
    // bytes. Without the header the length is 0 (a body-less answer), and the last Content-Length
    // line wins.
    status = std::atoi(data.c_str() + 9);
    size_t length = 0;
    const std::string head = data.substr(0, end);
    for (size_t line = 0; line < head.size();) {
        // next is the end of this header line, or the end of the head for the last line.
        const size_t next = std::min(head.find("\r\n", line), head.size());
        if (strncasecmp(head.c_str() + line, "content-length:", 15) == 0)
            length = std::strtoull(head.c_str() + line + 15, nullptr, 10);
        line = next + 2;
    }
    return data.size() >= end + 4 + length ? end + 4 + length : 0;
}

// Binds to a chosen 127.0.0.x source before connecting, leaving the local port to the kernel
// because sin_port is zero. Returns -1 on any failure.
int connectFrom(uint32_t source, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

double LoadResult::percentileMs(double fraction) const {
    if (latenciesMs.empty())
        return 0;
    std::vector<double> sorted = latenciesMs;
    // The index is fraction times the count, capped at the last. With 10 latencies, 0.95 gives 9
    // (the largest) and 0.5 gives 5. Works on a copy, and an empty set gives 0.
    const size_t at = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
    return sorted[at];
}

void raiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // A failure of either call leaves the limit as it was, without any report.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

LoadResult runLoad(const LoadPlan& plan) {
    LoadResult result;
    std::vector<Connection> connections(size_t(plan.connections));
    result.perConnection.assign(connections.size(), 0);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + plan.duration;

    for (size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        const uint32_t source = INADDR_LOOPBACK + uint32_t(int(i) / std::max(1, plan.perSource));
        c.fd = connectFrom(source, plan.port);
        if (c.fd < 0) {
            ++result.connectFailures;
            continue;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &event);
        // Spreads first sends over one interval. With 1000 ms and 4 connections they fall at 0,
        // 250, 500 and 750 ms.
        c.nextSend = plan.interval.count() == 0
                         ? start
                         : start + plan.interval * int64_t(i) / int64_t(connections.size());
    }

    auto send = [&](Connection& c, Clock::time_point now) {
        // A short or failed send counts one failure and closes the connection for the rest of the
        // run. The remainder is never retried.
        const ssize_t n = ::send(c.fd, plan.request.data(), plan.request.size(), MSG_NOSIGNAL);
        // Small requests on an idle kept-alive socket leave in one piece.
        if (n != ssize_t(plan.request.size())) {
            ++result.failed;
            ::close(c.fd);
            c.fd = -1;
            return;
        }
        ++result.sent;
        c.waiting = true;
        c.sentAt = now;
    };

    std::vector<epoll_event> events(1024);
    char buffer[65536];
    auto onReadable = [&](size_t index) {
        Connection& c = connections[index];
        if (c.fd < 0)
            return;
        // One recv per readiness event. Bytes left in the socket report it readable again on the
        // next wait. End of stream or an error counts a failure only while a request is out.
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (c.waiting)
                ++result.failed;
            ::close(c.fd);
            c.fd = -1;
            return;
        }
        c.received.append(buffer, size_t(n));
        int status = 0;
        const size_t length = wholeAnswer(c.received, status);
        if (length == 0)
            return;
        const Clock::time_point answeredAt = Clock::now();
        // The first 200 answer's body is kept, taken before answered rises, so it happens once.
        if (result.answered == 0 && status == 200)
            result.firstBody = c.received.substr(c.received.find("\r\n\r\n") + 4,
                                                 length - c.received.find("\r\n\r\n") - 4);
        // Bytes past this answer stay at the front for the next one.
        c.received.erase(0, length);
        c.waiting = false;
        if (status == 200) {
            ++result.answered;
            ++result.perConnection[index];
            result.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(answeredAt - c.sentAt).count());
        } else {
            ++result.failed;
        }
        // In open-loop mode the next send is due one interval after the previous send, not after
        // the answer. Sent at 0 with 1000 ms and answered at 1200, it is already due and leaves on
        // the next pass.
        c.nextSend = plan.interval.count() == 0 ? answeredAt : c.sentAt + plan.interval;
    };

    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= end || result.sent >= plan.maxRequests)
            break;
        // Due sends; a linear scan is cheap next to the network at these sizes.
        Clock::time_point nextDue = end;
        // Only idle, open connections are sent on or counted in nextDue. If all are waiting,
        // nextDue stays at end.
        for (Connection& c : connections) {
            if (c.fd < 0 || c.waiting)
                continue;
            if (c.nextSend <= now && result.sent < plan.maxRequests)
                send(c, now);
            else
                nextDue = std::min(nextDue, c.nextSend);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextDue - Clock::now());
        // The wait is clamped to 0..100 ms, so a past due time does not block and the deadline is
        // rechecked at least every 100 ms.
        const int ready = ::epoll_wait(epoll, events.data(), int(events.size()),
                                       int(std::clamp<int64_t>(wait.count(), 0, 100)));
        for (int e = 0; e < ready; ++e)
            onReadable(size_t(events[size_t(e)].data.u64));
    }
    // Answers still out when the time is up: a short grace, then they count as failures.
    const Clock::time_point grace = Clock::now() + std::chrono::seconds(5);
    auto outstanding = [&] {
        return std::count_if(connections.begin(), connections.end(),
                             [](const Connection& c) { return c.fd >= 0 && c.waiting; });
    };
    while (outstanding() > 0 && Clock::now() < grace) {
        const int ready = ::epoll_wait(epoll, events.data(), int(events.size()), 100);
        for (int e = 0; e < ready; ++e)
            onReadable(size_t(events[size_t(e)].data.u64));
    }
    // Requests still waiting after the grace are added to failed.
    result.failed += outstanding();
    // The hook runs with connections open. Its time falls inside seconds, measured after it.
    if (plan.beforeClosing)
        plan.beforeClosing();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (Connection& c : connections) {
        if (c.fd >= 0)
            ::close(c.fd);
    }
    ::close(epoll);
    return result;
}

// Reads whitespace-separated tokens. After a key, the number is read; the unit word that follows
// is then taken as a key and its line skipped. A missing field stays -1.
Resident residentOf(int64_t pid) {
    Resident resident;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> resident.currentKiB;
        else if (key == "VmHWM:")
            status >> resident.peakKiB;
        else
            status.ignore(4096, '\n');
    }
    return resident;
}
