#include "tests/service/http_responder.h"

#include <httplib.h>

// Returns the first header whose name matches case-insensitively, or an empty array; with
// ("Host","a") then ("HOST","b"), header("host") gives "a".
QByteArray HttpResponder::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Counts every case-insensitive match, so a header sent twice gives 2 where header() shows only
// the first value.
int HttpResponder::Request::headerCount(const QByteArray& name) const {
    int count = 0;
    for (const auto& header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

HttpResponder::HttpResponder(const QString& certificate, const QString& privateKey) {
    // An empty certificate selects plain HTTP, and privateKey is then ignored.
    if (certificate.isEmpty())
        m_server = std::make_unique<httplib::Server>();
    else
        m_server = std::make_unique<httplib::SSLServer>(certificate.toLocal8Bit().constData(),
                                                        privateKey.toLocal8Bit().constData());
    m_server->set_keep_alive_max_count(1000);
    m_server->set_keep_alive_timeout(5);
    // The request is copied into the Qt types before the lock is taken, so the mutex guards only
    // the shared lists and the reply.
    const auto respond = [this](const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = QByteArray::fromStdString(in.method);
        request.target = QByteArray::fromStdString(in.target);
        for (const auto& [key, value] : in.headers)
            request.headers.append(
                {QByteArray::fromStdString(key), QByteArray::fromStdString(value)});
        request.body = QByteArray::fromStdString(in.body);
        request.clientPort = in.remote_port;

        std::unique_lock lock(m_mutex);
        m_requests.append(request);
        // Ports are kept in a set, so each kept-alive connection counts once, however many
        // requests it carries.
        m_clientPorts.insert(in.remote_port);
        // Copied under the lock, so a concurrent setReply() yields either the old or the new
        // reply, never a mix, for the rest of this handler.
        const Reply reply = m_reply;
        if (reply.hang) {
            // wait() releases the mutex while blocked, so other handlers and accessors keep
            // working; on wake-up the handler returns without touching the response.
            m_released.wait(lock, [this] { return m_stopping; });
            return;
        }
        lock.unlock();

        out.status = reply.status;
        out.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    };
    // Every path, an absolute URL through a proxy included.
    m_server->Get(".*", respond);
    m_server->Post(".*", respond);
}

// m_stopping is set under the lock, and waiters are woken before stop() and join(), so hung
// handlers can return during shutdown.
HttpResponder::~HttpResponder() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool HttpResponder::start() {
    if (!m_server->is_valid())
        return false;
    // Binding port 0 lets the system pick a free port; a result of 0 or less means the bind
    // failed.
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    m_port = static_cast<quint16>(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

QString HttpResponder::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void HttpResponder::setReply(const Reply& reply) {
    std::lock_guard lock(m_mutex);
    m_reply = reply;
}

void HttpResponder::setReply(QByteArray body) {
    Reply reply;
    reply.body = std::move(body);
    setReply(reply);
}

QList<HttpResponder::Request> HttpResponder::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

HttpResponder::Request HttpResponder::lastRequest() const {
    std::lock_guard lock(m_mutex);
    // An empty history yields a default Request, with clientPort 0.
    return m_requests.isEmpty() ? Request() : m_requests.back();
}

int HttpResponder::connectionCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_clientPorts.size());
}
