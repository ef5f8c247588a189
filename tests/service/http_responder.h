#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace httplib {
class Server;
}

// A tiny HTTP server on a loopback port, run on its own thread (a blocking
// client call cannot be served by the calling thread's event loop). It
// records every request and answers each with the reply set for it.
class HttpResponder {
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/xml; charset=utf-8";
        QByteArray body;
        bool hang = false; // accept the request, never answer it
    };

    struct Request {
        QByteArray method;
        QByteArray target; // as sent: a path, or an absolute URL through a proxy
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int clientPort = 0;

        QByteArray header(const QByteArray& name) const;
        int headerCount(const QByteArray& name) const;
    };

    // With a certificate and key it speaks https.
    explicit HttpResponder(const QString& certificate = {}, const QString& privateKey = {});
    ~HttpResponder();
    HttpResponder(const HttpResponder&) = delete;
    HttpResponder& operator=(const HttpResponder&) = delete;

    bool start();
    quint16 port() const { return m_port; }
    QString host() const; // "127.0.0.1:PORT"

    void setReply(const Reply& reply);
    void setReply(QByteArray body); // 200 text/xml

    QList<Request> requests() const;
    Request lastRequest() const;
    int connectionCount() const; // distinct client connections seen

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_stopping = false;
    Reply m_reply;
    QList<Request> m_requests;
    std::set<int> m_clientPorts;
};
