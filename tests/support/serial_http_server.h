#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// An HTTP server that serves one connection at a time, as simple servers and
// some SOAP toolkits' own daemons do: it keeps the connection it accepted,
// answering request after request on it, until the client closes it; only
// then does it accept the next. A client that opens a second connection while
// its first lies idle waits for an answer that never comes.
//
// It answers the warm-up GET with an empty page and each operation with the
// string set for it by answer(). While it lives, this process's client is
// pointed at it.
class SerialHttpServer {
public:
    SerialHttpServer();
    ~SerialHttpServer();
    SerialHttpServer(const SerialHttpServer&) = delete;
    SerialHttpServer& operator=(const SerialHttpServer&) = delete;

    // The result an operation returns, as text; typeName is "int" or "string".
    void answer(const QString& operation, const QString& typeName, const QString& value);

    bool start();

    // "GET -" or "POST <operation>", one per request served.
    QStringList requestLog() const;
    // Connections accepted so far.
    int connectionCount() const;

private:
    void run();
    void serve(int socket);
    QByteArray replyTo(const QByteArray& method, const QByteArray& body);

    int m_listener = -1;
    std::thread m_thread;
    std::atomic_bool m_stopping{false};
    mutable std::mutex m_mutex;
    QMap<QString, std::pair<QString, QString>> m_answers;
    QStringList m_log;
    int m_connections = 0;
    QByteArray m_savedHost;
    QByteArray m_savedScheme;
};
