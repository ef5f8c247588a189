#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// HTTP/1.1 over a plain socket, for what a library client hides: many
// connections held open, bytes sent slowly, a chosen loopback source address
// (the whole of 127.0.0.0/8 is loopback, so each address is another peer).
class RawConnection {
public:
    // Connects from `source` (e.g. "127.0.0.7") to 127.0.0.1:port; isOpen()
    // tells whether it worked.
    RawConnection(quint16 port, const char* source = "127.0.0.1");
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept;
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes);

    struct Answer {
        int status = 0;
        QByteArray head;
        QByteArray body;
    };
    // The next whole answer (by Content-Length), or nothing when the peer
    // closes or timeoutMs passes first.
    std::optional<Answer> receive(int timeoutMs);
    // Bytes up to and including the first "\r\n\r\n", within timeoutMs.
    QByteArray receiveHead(int timeoutMs);
    // True when the peer closed (or reset) the connection within timeoutMs.
    bool closedByPeer(int timeoutMs);

private:
    bool fill(int timeoutMs); // appends what arrives to m_buffer
    int m_fd = -1;
    QByteArray m_buffer;
    bool m_eof = false;
};

// A POST of a SOAP body to the service's endpoint, as the client writes it.
QByteArray soapPost(const QByteArray& body, bool keepAlive = true);
QByteArray loginCall(const QString& login, const QString& password);
