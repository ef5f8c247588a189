// CheckSignal throughput of the reference signal service on its two stores,
// measured in one run: a SQLite file, and a database on a private PostgreSQL
// server on the same machine (Unix socket). Several clients, each on its own
// kept-alive connection, call CheckSignal as fast as answers come; rounds of
// the two stores alternate so drift in the machine's load falls on both.
// Prints requests per second of each and PostgreSQL's against SQLite's.
//
// usage: bench_signal_stores [calls per round] [clients]   (default 2000, 8)

#include "service/soap_request.h"
#include "tests/support/signal_service.h"

#include <QCoreApplication>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
// Every round ends by this bound, whatever the calls' pace.
constexpr auto kRoundLimit = std::chrono::seconds(60);

struct Round {
    int answered = 0;
    int failed = 0;
    double seconds = 0;
};

// `calls` CheckSignal requests spread over `clients` connections.
Round measure(quint16 port, const std::string& body, int calls, int clients) {
    std::atomic<int> next{0};
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + kRoundLimit;
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c) {
        workers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // Head and body leave in two writes; never wait on a delayed ACK between.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(std::chrono::seconds(60));
            while (next.fetch_add(1) < calls && Clock::now() < deadline) {
                const httplib::Result result =
                    client.Post("/soap/halvecor.php", body, "text/xml; charset=utf-8");
                // A signal's answer is its id, CR LF and the text: more than 5 characters.
                if (result && result->status == 200 &&
                    result->body.find("EURUSD") != std::string::npos)
                    ++answered;
                else if (++failed == 1)
                    std::fprintf(stderr, "bench: %s\n",
                                 result ? result->body.substr(0, 400).c_str()
                                        : httplib::to_string(result.error()).c_str());
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return {answered.load(), failed.load(),
            std::chrono::duration<double>(Clock::now() - start).count()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::clamp(std::atoi(argv[1]), 100, 1'000'000) : 2000;
    const int clients = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 64) : 8;
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);

    SignalService sqlite(SignalService::Store::Sqlite);
    SignalService postgres(SignalService::Store::Postgresql);
    SignalService* const services[] = {&sqlite, &postgres};
    const char* const names[] = {"SQLite file", "PostgreSQL (Unix socket)"};
    for (SignalService* service : services) {
        if (!service->start()) {
            std::fprintf(stderr, "bench: a signal service did not start\n");
            return 1;
        }
        service->admin({"add-user", "bench", "pw", "--balance", "100", "--account", "1"});
        service->admin({"publish", "EURUSD BUY 1.0850 TP 1.0900 SL 1.0800"});
    }

    const std::string body =
        writeSoapRequest({QStringLiteral("CheckSignal"),
                          {stringParameter(QStringLiteral("login"), QStringLiteral("bench")),
                           stringParameter(QStringLiteral("pass"), QStringLiteral("pw")),
                           intParameter(QStringLiteral("lastid"), 0)},
                          SoapType::String},
                         QStringLiteral("urn:halvecor"))
            .toStdString();

    // Warm up: the password check is remembered after its first success,
    // so one call runs the slow hash before the others come.
    for (SignalService* service : services) {
        const Round warm = measure(service->port(), body, 1, 1);
        const Round warmer = measure(service->port(), body, 100, clients);
        if (warm.failed > 0 || warmer.failed > 0) {
            std::fprintf(stderr, "bench: warm-up calls failed\n");
            return 1;
        }
    }

    double rate[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        for (int s = 0; s < 2; ++s) {
            const Round result = measure(services[s]->port(), body, calls, clients);
            if (result.failed > 0 || result.answered == 0) {
                std::fprintf(stderr, "bench: %d of the calls to %s failed\n", result.failed,
                             names[s]);
                return 1;
            }
            rate[s] = std::max(rate[s], result.answered / result.seconds);
        }
    }

    std::printf("CheckSignal over loopback, %d clients, best of %d rounds of %d calls\n", clients,
                kRounds, calls);
    for (int s = 0; s < 2; ++s)
        std::printf("  %-26s %9.0f requests/s\n", names[s], rate[s]);
    std::printf("  ratio PostgreSQL / SQLite: %.2f\n", rate[1] / rate[0]);
    return 0;
}
