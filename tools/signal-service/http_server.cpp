#include "http_server.h"

#include "password_hash.h"
#include "request_log.h"
#include "signal_database.h"
#include "signal_operations.h"
#include "soap_wire.h"
#include "web_pages.h"

#include <httplib.h>

#include <cstdio>
#include <iostream>

namespace {

const char* const kEndpoint = "/soap/halvecor.php";
const char* const kXmlType = "text/xml; charset=utf-8";
const char* const kHtmlType = "text/html; charset=utf-8";

// Every client keeps its connection open between polls; idle connections
// hold a worker each, so there are more workers than cores.
constexpr size_t kWorkers = 32;
constexpr time_t kKeepAliveSeconds = 30;
constexpr size_t kMaxRequestsPerConnection = 100'000;
constexpr size_t kMaxRequestBytes = 1024 * 1024;

class SoapEndpoint {
public:
    SoapEndpoint(SignalDatabase& database, RequestLog& log)
        : m_operations(database, m_credentials)
        , m_log(log) {}

    void handle(const httplib::Request& request, httplib::Response& response) {
        SoapRequest call;
        try {
            call = parseSoapRequest(QByteArray::fromStdString(request.body));
        } catch (const SoapRequestError& e) {
            m_log.record(request.method, request.path, QString());
            fault(response, QStringLiteral("Client"), QString::fromStdString(e.what()));
            return;
        }
        m_log.record(request.method, request.path, call.operation);
        try {
            const OperationAnswer answer = m_operations.answer(call);
            response.status = 200;
            response.set_content(writeSoapResponse(call, answer.type, answer.value).toStdString(),
                                 kXmlType);
        } catch (const OperationError& e) {
            fault(response, QStringLiteral("Client"), QString::fromStdString(e.what()));
        } catch (const std::exception& e) {
            std::cerr << "halvecor-signal-service: " << call.operation.toStdString() << ": "
                      << e.what() << std::endl;
            fault(response, QStringLiteral("Server"), QStringLiteral("Internal service error"));
        }
    }

private:
    static void fault(httplib::Response& response, const QString& code, const QString& message) {
        response.status = 500;
        response.set_content(writeSoapFault(code, message).toStdString(), kXmlType);
    }

    CredentialCheck m_credentials;
    SignalOperations m_operations;
    RequestLog& m_log;
};

void servePage(httplib::Response& response, const std::string& page) {
    response.set_content(page, kHtmlType);
}

} // namespace

void serve(const ServeOptions& options) {
    const std::unique_ptr<SignalDatabase> database =
        openSignalDatabase(options.database, SignalDatabase::Open::MustExist);
    database->requireSchema();
    RequestLog log(options.requestLog);
    SoapEndpoint endpoint(*database, log);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_keep_alive_max_count(kMaxRequestsPerConnection);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_payload_max_length(kMaxRequestBytes);
    // Headers and body leave in two writes; without this the body waits for
    // the client's delayed acknowledgement (some 40 ms per call).
    server.set_tcp_nodelay(true);

    server.set_pre_routing_handler([&log](const httplib::Request& request, httplib::Response&) {
        // SOAP calls are logged once their operation is known.
        if (!(request.method == "POST" && request.path == kEndpoint))
            log.record(request.method, request.path, QString());
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post(R"(/soap/halvecor\.php)",
                [&endpoint](const httplib::Request& request, httplib::Response& response) {
                    endpoint.handle(request, response);
                });
    server.Get(R"(/soap/halvecor\.php)", [](const httplib::Request&, httplib::Response& response) {
        servePage(response, endpointPage());
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        servePage(response, startPage());
    });
    server.Get(R"(/stat\.php)", [](const httplib::Request&, httplib::Response& response) {
        servePage(response, subscriptionPage());
    });

    int port = options.port;
    const bool bound = port == 0 ? (port = server.bind_to_any_port(options.address)) > 0
                                 : server.bind_to_port(options.address, port);
    if (!bound)
        throw std::runtime_error("cannot listen on " + options.address + ":" +
                                 std::to_string(options.port));

    // The socket listens already; connections wait in its backlog until the
    // workers start below.
    std::cout << "listening on " << options.address << ':' << port << std::endl;
    if (!server.listen_after_bind())
        throw std::runtime_error("the server stopped unexpectedly");
}
