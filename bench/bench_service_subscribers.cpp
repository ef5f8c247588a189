// Many subscribers on one reference service: each holds its own kept-alive
// connection and polls CheckSignal every 30 s, the polls spread evenly. Prints
// how many polls were answered, their p50/p99 latency beside the same poll on
// an otherwise idle service (the baseline, measured first), and the service's
// resident memory before and with every connection open.
//
// usage: bench_service_subscribers [subscribers] [seconds]   (default 10000 75)

#include "bench/bench_service_common.h"
#include "bench/http_load.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    raiseFileLimit();
    const int subscribers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
    const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 5, 600) : 75;

    SignalService service;
    if (!startLoadedService(service, 1)) {
        std::fprintf(stderr, "cannot start the service\n");
        return 1;
    }
    const int64_t pid = service.process().processId();

    LoadPlan plan;
    plan.port = service.port();
    plan.request = checkSignalRequest(QStringLiteral("sub0"), 0);

    // The first poll hashes the password; the service remembers it after that.
    plan.connections = 1;
    plan.maxRequests = 1;
    plan.duration = std::chrono::seconds(60);
    if (runLoad(plan).answered != 1) {
        std::fprintf(stderr, "the service did not answer\n");
        return 1;
    }

    // Baseline: a few subscribers polling often on an idle service.
    plan.connections = 10;
    plan.maxRequests = 1'000'000;
    plan.interval = std::chrono::milliseconds(100);
    plan.duration = std::chrono::seconds(5);
    const LoadResult idle = runLoad(plan);
    const Resident before = residentOf(pid);

    Resident loaded;
    plan.connections = subscribers;
    plan.interval = std::chrono::seconds(30);
    plan.duration = std::chrono::seconds(seconds);
    plan.maxRequests = int64_t(subscribers) * (seconds / 30 + 2);
    plan.beforeClosing = [&] { loaded = residentOf(pid); };
    const LoadResult load = runLoad(plan);

    const int64_t fewest =
        load.perConnection.empty()
            ? 0
            : *std::min_element(load.perConnection.begin(), load.perConnection.end());
    std::printf("idle service: %lld polls, p50 %.2f ms, p99 %.2f ms\n",
                static_cast<long long>(idle.answered), idle.percentileMs(0.5),
                idle.percentileMs(0.99));
    std::printf("%d subscribers, %d s: %lld polls sent, %lld answered, %lld failed, "
                "%d connections refused; fewest answers on one connection: %lld\n",
                subscribers, seconds, static_cast<long long>(load.sent),
                static_cast<long long>(load.answered), static_cast<long long>(load.failed),
                load.connectFailures, static_cast<long long>(fewest));
    std::printf("latency: p50 %.2f ms (%.2fx idle), p99 %.2f ms (%.2fx idle), max %.2f ms\n",
                load.percentileMs(0.5), load.percentileMs(0.5) / idle.percentileMs(0.5),
                load.percentileMs(0.99), load.percentileMs(0.99) / idle.percentileMs(0.99),
                load.percentileMs(1.0));
    std::printf("service resident memory: %lld KiB idle, %lld KiB with %d connections "
                "(%.1f KiB per connection)\n",
                static_cast<long long>(before.currentKiB),
                static_cast<long long>(loaded.currentKiB), subscribers,
                double(loaded.currentKiB - before.currentKiB) / subscribers);
    return load.answered == load.sent && load.failed == 0 ? 0 : 1;
}
