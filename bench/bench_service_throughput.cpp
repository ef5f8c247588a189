// 200 clients, each on its own kept-alive connection, sending CheckSignal
// back to back: to the reference service, then to a bare server of the same
// HTTP library on the same event loops answering the same bytes from memory,
// and to one on the library's own thread pool, in alternating rounds so that
// all meet the same machine. Prints the rates, each round's ratios and their
// medians, and the fewest answers any one client got.
//
// usage: bench_service_throughput [clients] [seconds per side] [rounds]
//        (default 200 10 5)

#include "bench/bench_service_common.h"
#include "bench/http_load.h"
#include "tools/signal-service/listen_socket.h"
#include "tools/signal-service/mhd_event_loops.h"

#include <QCoreApplication>

#include <microhttpd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Answers every request with one stored answer, as fast as the library goes,
// with two threads: on the service's own event loops, or on the library's
// thread pool (which can sleep on a full batch of ready connections).
class BareServer {
public:
    enum class Loops { Service, Library };

    BareServer(const std::string& body, Loops loops) {
        m_response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                     MHD_RESPMEM_MUST_COPY);
        MHD_add_response_header(m_response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                "text/xml; charset=utf-8");
        if (loops == Loops::Service) {
            m_listener = std::make_unique<ListenSocket>("127.0.0.1", 0);
            m_port = uint16_t(m_listener->port());
            m_loops = std::make_unique<MhdEventLoops>(2, m_listener->fd(), [this](int listenFd) {
                return MHD_start_daemon(MHD_USE_EPOLL, 0, nullptr, nullptr, &BareServer::onRequest,
                                        this, MHD_OPTION_LISTEN_SOCKET, listenFd,
                                        MHD_OPTION_CONNECTION_LIMIT, 5'000u, MHD_OPTION_END);
            });
            return;
        }
        m_daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD, 0, nullptr, nullptr,
                                    &BareServer::onRequest, this, MHD_OPTION_THREAD_POOL_SIZE, 2u,
                                    MHD_OPTION_CONNECTION_LIMIT, 10'000u, MHD_OPTION_END);
        const MHD_DaemonInfo* info =
            m_daemon ? MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
        m_port = info ? info->port : 0;
    }
    ~BareServer() {
        m_loops.reset();
        if (m_daemon)
            MHD_stop_daemon(m_daemon);
        MHD_destroy_response(m_response);
    }
    uint16_t port() const { return m_port; }

private:
    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char*, const char*,
                                const char*, const char*, size_t* uploadSize, void** context) {
        if (!*context) { // the head: the body follows
            *context = self;
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            *uploadSize = 0;
            return MHD_YES;
        }
        return MHD_queue_response(connection, MHD_HTTP_OK,
                                  static_cast<BareServer*>(self)->m_response);
    }

    MHD_Response* m_response = nullptr;
    uint16_t m_port = 0;
    std::unique_ptr<ListenSocket> m_listener;
    std::unique_ptr<MhdEventLoops> m_loops;
    MHD_Daemon* m_daemon = nullptr;
};

// The rounds of one side, as one load.
LoadResult combined(const std::vector<LoadResult>& rounds) {
    LoadResult all = rounds.front();
    for (std::size_t i = 1; i < rounds.size(); ++i) {
        const LoadResult& round = rounds[i];
        all.answered += round.answered;
        all.failed += round.failed;
        all.seconds += round.seconds;
        all.latenciesMs.insert(all.latenciesMs.end(), round.latenciesMs.begin(),
                               round.latenciesMs.end());
        for (std::size_t c = 0; c < all.perConnection.size(); ++c)
            all.perConnection[c] = std::min(all.perConnection[c], round.perConnection[c]);
    }
    return all;
}

double rate(const LoadResult& result) {
    return double(result.answered) / result.seconds;
}

// Fewest per client is the fewest in any one round.
void print(const char* name, const LoadResult& result) {
    const int64_t fewest =
        *std::min_element(result.perConnection.begin(), result.perConnection.end());
    std::printf("%-8s %8.0f requests/s, %lld answered, %lld failed, fewest per client in a "
                "round %lld, p50 %.2f ms, p99 %.2f ms\n",
                name, rate(result), static_cast<long long>(result.answered),
                static_cast<long long>(result.failed), static_cast<long long>(fewest),
                result.percentileMs(0.5), result.percentileMs(0.99));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    raiseFileLimit();
    const int clients = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 5'000) : 200;
    const int seconds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 120) : 10;
    const int rounds = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 20) : 5;

    SignalService service;
    if (!startLoadedService(service, 1)) {
        std::fprintf(stderr, "cannot start the service\n");
        return 1;
    }
    LoadPlan plan;
    plan.request = checkSignalRequest(QStringLiteral("sub0"), 0);
    plan.connections = clients;
    plan.perSource = 50;
    plan.duration = std::chrono::milliseconds(seconds * 1000 / rounds);
    plan.maxRequests = 50'000'000;

    // The service's own answer, once, for the bare server to repeat.
    plan.port = service.port();
    const LoadResult warm = [&] {
        LoadPlan one = plan;
        one.connections = 1;
        one.maxRequests = 1;
        return runLoad(one);
    }();
    if (warm.answered != 1) {
        std::fprintf(stderr, "the service did not answer\n");
        return 1;
    }
    const std::string stored = warm.firstBody;
    BareServer bare(stored, BareServer::Loops::Service);
    BareServer library(stored, BareServer::Loops::Library);

    std::vector<LoadResult> served;
    std::vector<LoadResult> baseline;
    std::vector<LoadResult> libraryBaseline;
    std::vector<double> ratios;
    std::vector<double> libraryRatios;
    for (int round = 0; round < rounds; ++round) {
        plan.port = service.port();
        served.push_back(runLoad(plan));
        plan.port = bare.port();
        baseline.push_back(runLoad(plan));
        plan.port = library.port();
        libraryBaseline.push_back(runLoad(plan));
        ratios.push_back(rate(served.back()) / rate(baseline.back()));
        libraryRatios.push_back(rate(served.back()) / rate(libraryBaseline.back()));
        std::printf("round %d: service / bare %.2f, service / bare on the library's threads %.2f\n",
                    round + 1, ratios.back(), libraryRatios.back());
    }
    const LoadResult allServed = combined(served);
    print("service", allServed);
    print("bare", combined(baseline));
    print("bare, library's threads", combined(libraryBaseline));
    std::sort(ratios.begin(), ratios.end());
    std::sort(libraryRatios.begin(), libraryRatios.end());
    std::printf("service / bare: %.2f median of %d rounds (lowest %.2f, highest %.2f; goal >= "
                "0.5), answer %zu bytes\n",
                ratios[ratios.size() / 2], rounds, ratios.front(), ratios.back(), stored.size());
    std::printf("service / bare on the library's threads: %.2f median (lowest %.2f, highest "
                "%.2f)\n",
                libraryRatios[libraryRatios.size() / 2], libraryRatios.front(),
                libraryRatios.back());
    return allServed.failed == 0 ? 0 : 1;
}
