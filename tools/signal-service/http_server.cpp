#include "http_server.h"

#include "deadline_timer.h"
#include "listen_socket.h"
#include "login_throttle.h"
#include "mhd_event_loops.h"
#include "password_hash.h"
#include "request_log.h"
#include "signal_database.h"
#include "soap_endpoint.h"
#include "web_pages.h"
#include "worker_pool.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <csignal>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kEndpoint = "/soap/halvecor.php";
const char* const kXmlType = "text/xml; charset=utf-8";
const char* const kHtmlType = "text/html; charset=utf-8";

// Event threads move bytes and answer what needs no wait: a poll whose
// password passed before, read from a local store without waiting for a
// lock. Workers run whatever may block: password hashing, writes, a store
// across the network, a lock held by another writer.
constexpr unsigned kEventThreads = 2;
constexpr std::size_t kWorkers = 4;
// Clients keep their connection between polls (every 30 s); an idle
// connection costs a socket and its small buffer, not a thread.
constexpr unsigned kIdleSeconds = 60;
constexpr auto kBodyDeadline = std::chrono::seconds(10);
constexpr std::size_t kMaxRequestBytes = 1024 * 1024;
// A call is a few hundred bytes; a larger body is read on a worker, so that
// reading it never holds the connections of an event thread for long.
constexpr std::size_t kMaxBodyReadAtOnce = 16 * 1024;
constexpr std::size_t kConnectionMemory = 16 * 1024;
constexpr auto kShutdownGrace = std::chrono::seconds(20);

// One request, from its head to its completion.
struct Exchange {
    Clock::time_point started = Clock::now();
    std::string method;
    std::string path;
    std::string peer;
    std::string peerHost;
    std::string body;
    bool tooLarge = false;
    bool dispatched = false;
    // Set on the event thread, or by a worker before it resumes the connection.
    std::optional<SoapRequest> call;
    SoapReply reply;
};

// A connection's peer, found once when it opens.
struct Peer {
    std::string address; // "127.0.0.1:54321", "[::1]:54321"
    std::string host;    // "127.0.0.1", "::1"
};

// "127.0.0.1:54321" or "[::1]:54321"; host gets the address alone.
std::string peerOf(const sockaddr* address, std::string& host) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        host = text;
        return '[' + host + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
    host = text;
    return host + ':' + std::to_string(ntohs(in4->sin_port));
}

std::string peerOf(MHD_Connection* connection, std::string& host) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return host = "-";
    return peerOf(info->client_addr, host);
}

std::string hostOf(const sockaddr* address) {
    std::string host;
    peerOf(address, host);
    return host;
}

class HttpServer {
public:
    HttpServer(const ServeOptions& options, SoapEndpoint& endpoint, RequestLog& log,
               bool answersAtOnce)
        : m_endpoint(endpoint)
        , m_log(log)
        , m_answersAtOnce(answersAtOnce)
        , m_maxConnectionsPerPeer(options.maxConnectionsPerPeer)
        , m_listener(options.address, options.port)
        , m_loops(kEventThreads, m_listener.fd(), [this](int listenFd) {
            return MHD_start_daemon(
                MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, &HttpServer::onAccept, this,
                &HttpServer::onRequest, this, MHD_OPTION_LISTEN_SOCKET, listenFd,
                MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_CONNECTION_LIMIT,
                connectionLimit() / kEventThreads, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED, &HttpServer::onCompleted, this,
                MHD_OPTION_NOTIFY_CONNECTION, &HttpServer::onConnection, this, MHD_OPTION_END);
        }) {}

    ~HttpServer() { stop(); }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return m_listener.port(); }

    // Stops accepting, answers what is in flight (held answers at once), then
    // closes every connection.
    void stop() {
        if (m_stopped)
            return;
        m_stopped = true;
        m_loops.stopAccepting();
        ::close(m_listener.fd());
        m_listener.release();
        m_timer.expediteAll();
        {
            m_stopping = true;
            std::unique_lock lock(m_flightMutex);
            m_flightDone.wait_for(lock, kShutdownGrace, [this] { return m_inFlight == 0; });
        }
        // Every suspended connection is resumed before the daemons go.
        m_workers.finish();
        m_timer.finish();
        m_loops.stop();
    }

private:
    static unsigned connectionLimit() {
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
            return 1024;
        const rlim_t usable = files.rlim_cur > 128 ? files.rlim_cur - 64 : 64;
        return static_cast<unsigned>(std::min<rlim_t>(usable, 100'000));
    }

    // The cap on a peer's connections, across every event loop. Two accepted
    // at the same moment on two loops may pass it by one.
    static MHD_Result onAccept(void* self, const sockaddr* address, socklen_t) {
        auto* server = static_cast<HttpServer*>(self);
        const std::string host = hostOf(address);
        std::lock_guard lock(server->m_peersMutex);
        const auto found = server->m_connectionsPerPeer.find(host);
        const int open = found == server->m_connectionsPerPeer.end() ? 0 : found->second;
        return open < server->m_maxConnectionsPerPeer ? MHD_YES : MHD_NO;
    }

    static void onConnection(void* self, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto* server = static_cast<HttpServer*>(self);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* peer = static_cast<Peer*>(*socketContext);
            if (peer) {
                std::lock_guard lock(server->m_peersMutex);
                if (--server->m_connectionsPerPeer[peer->host] <= 0)
                    server->m_connectionsPerPeer.erase(peer->host);
            }
            delete peer;
            *socketContext = nullptr;
            return;
        }
        auto* peer = new Peer;
        peer->address = peerOf(connection, peer->host);
        *socketContext = peer;
        {
            std::lock_guard lock(server->m_peersMutex);
            ++server->m_connectionsPerPeer[peer->host];
        }
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        // Answers must not wait for the peer's delayed acknowledgement.
        const int on = 1;
        if (info)
            ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char* url,
                                const char* method, const char*, const char* upload,
                                std::size_t* uploadSize, void** context) {
        return static_cast<HttpServer*>(self)->handle(connection, url, method, upload, uploadSize,
                                                      context);
    }

    static void onCompleted(void* self, MHD_Connection*, void** context,
                            MHD_RequestTerminationCode) {
        auto* exchange = static_cast<Exchange*>(*context);
        if (!exchange)
            return;
        delete exchange;
        *context = nullptr;
        auto* server = static_cast<HttpServer*>(self);
        // The lock is only for a stop waiting on the count: taken by every
        // request, the event threads would queue on it.
        if (--server->m_inFlight == 0 && server->m_stopping) {
            { std::lock_guard lock(server->m_flightMutex); }
            server->m_flightDone.notify_all();
        }
    }

    MHD_Result handle(MHD_Connection* connection, const char* url, const char* method,
                      const char* upload, std::size_t* uploadSize, void** context) {
        auto* exchange = static_cast<Exchange*>(*context);
        if (!exchange) {
            exchange = new Exchange;
            exchange->method = method;
            exchange->path = url;
            const MHD_ConnectionInfo* opened =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            if (const auto* peer =
                    opened ? static_cast<const Peer*>(opened->socket_context) : nullptr) {
                exchange->peer = peer->address;
                exchange->peerHost = peer->host;
            } else {
                exchange->peer = peerOf(connection, exchange->peerHost);
            }
            *context = exchange;
            ++m_inFlight;
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                             MHD_HTTP_HEADER_CONTENT_LENGTH);
            if (length && std::strtoull(length, nullptr, 10) > kMaxRequestBytes)
                return respond(connection, *exchange, MHD_HTTP_CONTENT_TOO_LARGE, {}, kXmlType);
            // Answering only once the whole request is in keeps the connection alive.
            return MHD_YES;
        }
        if (exchange->dispatched) // resumed by a worker or the timer
            return respond(connection, *exchange, exchange->reply.status, exchange->reply.body,
                           kXmlType);
        if (*uploadSize > 0) {
            const std::size_t size = std::exchange(*uploadSize, 0);
            if (Clock::now() - exchange->started > kBodyDeadline) {
                // No answer can be queued halfway through a body: log it and hang up.
                log(*exchange, MHD_HTTP_REQUEST_TIMEOUT);
                return MHD_NO;
            }
            if (exchange->body.size() + size > kMaxRequestBytes) {
                // Read to its end, kept nowhere, then refused.
                exchange->tooLarge = true;
                exchange->body = std::string();
            }
            if (!exchange->tooLarge)
                exchange->body.append(upload, size);
            return MHD_YES;
        }
        if (exchange->tooLarge)
            return respond(connection, *exchange, MHD_HTTP_CONTENT_TOO_LARGE, {}, kXmlType);
        return route(connection, *exchange);
    }

    // The whole request is in.
    MHD_Result route(MHD_Connection* connection, Exchange& exchange) {
        const std::string_view method = exchange.method;
        const bool get = method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
        if (exchange.path == kEndpoint) {
            if (get)
                return respond(connection, exchange, MHD_HTTP_OK, endpointPage(), kHtmlType);
            if (method == MHD_HTTP_METHOD_POST) {
                if (answerAtOnce(exchange))
                    return respond(connection, exchange, exchange.reply.status, exchange.reply.body,
                                   kXmlType);
                exchange.dispatched = true;
                MHD_suspend_connection(connection);
                m_workers.post([this, connection, &exchange] {
                    if (exchange.call)
                        admit(connection, exchange);
                    else
                        readCall(connection, exchange);
                });
                return MHD_YES;
            }
        } else if (get && exchange.path == "/") {
            return respond(connection, exchange, MHD_HTTP_OK, startPage(), kHtmlType);
        } else if (get && exchange.path == "/stat.php") {
            return respond(connection, exchange, MHD_HTTP_OK, subscriptionPage(), kHtmlType);
        }
        return respond(connection, exchange, MHD_HTTP_NOT_FOUND, {}, kHtmlType);
    }

    MHD_Result respond(MHD_Connection* connection, Exchange& exchange, unsigned status,
                       const std::string& body, const char* contentType) {
        MHD_Response* response = MHD_create_response_from_buffer(
            body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
        // Logged before it leaves, so whoever holds the answer finds its line.
        log(exchange, status);
        const MHD_Result queued = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return queued;
    }

    void log(const Exchange& exchange, unsigned status) {
        m_log.record(RequestRecord{exchange.peer, exchange.method, exchange.path,
                                   exchange.call ? exchange.call->operation : QString(),
                                   static_cast<int>(status),
                                   std::chrono::duration_cast<std::chrono::microseconds>(
                                       Clock::now() - exchange.started)});
    }

    // On the event thread: reads a small call and answers it when that
    // needs no wait; false leaves the rest to a worker.
    bool answerAtOnce(Exchange& exchange) {
        if (!m_answersAtOnce || exchange.body.size() > kMaxBodyReadAtOnce)
            return false;
        exchange.call = m_endpoint.read(QByteArray::fromStdString(exchange.body), exchange.reply);
        exchange.body = std::string();
        if (!exchange.call)
            return true; // the fault
        std::optional<SoapReply> reply = m_endpoint.answerAtOnce(*exchange.call);
        if (!reply)
            return false;
        exchange.reply = std::move(*reply);
        if (exchange.reply.signIn == SignIn::Passed)
            m_throttle.succeeded(loginOf(exchange));
        return true;
    }

    // On a worker: read the call.
    void readCall(MHD_Connection* connection, Exchange& exchange) {
        exchange.call = m_endpoint.read(QByteArray::fromStdString(exchange.body), exchange.reply);
        exchange.body = std::string();
        if (!exchange.call) {
            m_loops.resume(connection);
            return;
        }
        admit(connection, exchange);
    }

    // On a worker: answer the call, holding it while its login or peer is throttled.
    void admit(MHD_Connection* connection, Exchange& exchange) {
        if (!SignalOperations::signsIn(*exchange.call)) {
            exchange.reply = m_endpoint.answer(*exchange.call);
            m_loops.resume(connection);
            return;
        }
        const auto slot = m_throttle.admit(loginOf(exchange), exchange.peerHost);
        if (!slot) {
            // Too many guesses queued already: refused without hashing.
            exchange.reply = m_endpoint.refuse(*exchange.call);
            settle(connection, exchange);
        } else if (*slot <= Clock::now()) {
            answerCall(connection, exchange);
        } else {
            m_timer.at(*slot, [this, connection, &exchange] {
                m_workers.post([this, connection, &exchange] { answerCall(connection, exchange); });
            });
        }
    }

    void answerCall(MHD_Connection* connection, Exchange& exchange) {
        exchange.reply = m_endpoint.answer(*exchange.call);
        settle(connection, exchange);
    }

    // Records how the sign-in went; a failure is answered once its delay is over.
    void settle(MHD_Connection* connection, Exchange& exchange) {
        if (exchange.reply.signIn == SignIn::Passed)
            m_throttle.succeeded(loginOf(exchange));
        if (exchange.reply.signIn == SignIn::Failed) {
            const auto due = m_throttle.failed(loginOf(exchange), exchange.peerHost);
            if (due > Clock::now()) {
                m_timer.at(due, [this, connection] { m_loops.resume(connection); });
                return;
            }
        }
        m_loops.resume(connection);
    }

    static std::string loginOf(const Exchange& exchange) {
        return exchange.call->parameters.value(QStringLiteral("login")).toStdString();
    }

    SoapEndpoint& m_endpoint;
    RequestLog& m_log;
    const bool m_answersAtOnce;
    const int m_maxConnectionsPerPeer;
    std::mutex m_peersMutex;
    std::unordered_map<std::string, int> m_connectionsPerPeer;
    LoginThrottle m_throttle;
    WorkerPool m_workers{kWorkers};
    DeadlineTimer m_timer;
    ListenSocket m_listener;
    bool m_stopped = false;

    std::atomic<int> m_inFlight = 0;
    std::atomic<bool> m_stopping = false;
    std::mutex m_flightMutex;
    std::condition_variable m_flightDone;
    // Last: its loops call back into everything above.
    MhdEventLoops m_loops;
};

// Blocked in every thread, taken by the serving thread's sigwait.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Each kept-alive client holds a descriptor; take as many as we may.
void raiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace

void serve(const ServeOptions& options) {
    const sigset_t stopping = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();

    const std::unique_ptr<SignalDatabase> database =
        openSignalDatabase(options.database, SignalDatabase::Open::MustExist);
    database->requireSchema();
    RequestLog log(options.requestLog);
    CredentialCheck credentials;
    SoapEndpoint endpoint(*database, credentials);
    HttpServer server(options, endpoint, log, database->readsWithoutWaiting());

    std::cout << "listening on " << options.address << ':' << server.port() << std::endl;
    int received = 0;
    sigwait(&stopping, &received);
    server.stop();
}
