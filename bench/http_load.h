#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Many kept-alive HTTP/1.1 connections driven by one thread over epoll, to
// load a server on loopback. Each connection sends the same request and
// waits for its whole answer; with a poll interval it sends again one
// interval after its previous send (first sends spread evenly over one
// interval), without one, at once (closed loop). Connections come from
// 127.0.0.1, 127.0.0.2, ... so that no source address holds more than
// perSource of them. Bounded by duration and by maxRequests.
struct LoadPlan {
    uint16_t port = 0;
    std::string request; // the whole request, head and body
    int connections = 1;
    int perSource = 100;
    std::chrono::milliseconds interval{0};
    std::chrono::milliseconds duration{10'000};
    int64_t maxRequests = 10'000'000;
    std::function<void()> beforeClosing; // runs once, all connections still open
};

struct LoadResult {
    int64_t sent = 0;
    int64_t answered = 0; // status 200
    int64_t failed = 0;   // another status, a closed connection or no answer by the end
    int connectFailures = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;    // of every answered request
    std::vector<int64_t> perConnection; // answers each connection got
    std::string firstBody;              // the body of the first answer

    double percentileMs(double fraction) const;
};

// Raises this process's descriptor limit to its hard limit.
void raiseFileLimit();

LoadResult runLoad(const LoadPlan& plan);

// Resident and peak resident memory of a process in KiB, from /proc.
struct Resident {
    int64_t currentKiB = -1;
    int64_t peakKiB = -1;
};
Resident residentOf(int64_t pid);
