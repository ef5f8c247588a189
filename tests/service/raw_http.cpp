/*
 * Implements a blocking HTTP/1.1 client over a POSIX TCP socket, reading into a private buffer.
 * The constructor binds the chosen source address and connects, and on any failure leaves m_fd at
 * -1. fill() waits once with poll and appends one recv into m_buffer. receiveHead(), receive() and
 * closedByPeer() loop on fill() against a deadline and consume only what they return, so bytes
 * past one answer stay for the next call.
 */
#include "tests/service/raw_http.h"

#include <QDeadlineTimer>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawConnection::RawConnection(quint16 port, const char* source) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Without this option, one-byte sends could be coalesced, and the slow-sender timing would not
    // reach the server as written.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with fd -1, so exactly one destructor closes the socket.
RawConnection::RawConnection(RawConnection&& other) noexcept
    : m_fd(other.m_fd)
    , m_buffer(std::move(other.m_buffer))
    , m_eof(other.m_eof) {
    other.m_fd = -1;
}

bool RawConnection::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // Interrupted calls are retried; partial sends advance `sent`, and 0 or any other error
        // fails the whole send.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return m_fd >= 0;
}

bool RawConnection::fill(int timeoutMs) {
    if (m_fd < 0 || m_eof)
        return false;
    pollfd ready{m_fd, POLLIN, 0};
    // A timeout or poll error returns false without setting m_eof, so callers retry until their
    // deadline passes.
    if (::poll(&ready, 1, timeoutMs) <= 0)
        return false;
    char chunk[16384];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    // An orderly close (0) and an error such as a reset both count as end of stream.
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_buffer.append(chunk, n);
    return true;
}

QByteArray RawConnection::receiveHead(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_buffer.contains("\r\n\r\n")) {
        // Ends on the deadline, or once a failed fill has set m_eof; a fill that merely timed out
        // goes round again to check the deadline.
        if (deadline.hasExpired() || (!fill(int(deadline.remainingTime())) && m_eof))
            return {};
    }
    // For "HTTP/1.1 200 OK\r\n\r\nabc", indexOf gives 15 and end 19, so the head is 19 bytes and
    // "abc" stays buffered.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n") + 4;
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end);
    return head;
}

std::optional<RawConnection::Answer> RawConnection::receive(int timeoutMs) {
    // This deadline starts with receiveHead's, so the wait for the body gets only what the head
    // left of timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    Answer answer;
    answer.head = receiveHead(timeoutMs);
    if (answer.head.isEmpty())
        return std::nullopt;
    // Bytes 9..11 of "HTTP/1.1 200 OK" are "200"; a head that is not in this shape yields 0.
    answer.status = answer.head.mid(9, 3).toInt();
    qsizetype length = 0;
    // The match ignores case, and a later Content-Length overrides an earlier one; with none, the
    // length is 0 and the body is empty.
    for (const QByteArray& line : answer.head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    while (m_buffer.size() < length) {
        if (deadline.hasExpired() || (!fill(int(deadline.remainingTime())) && m_eof))
            return std::nullopt;
    }
    answer.body = m_buffer.left(length);
    m_buffer.remove(0, length);
    return answer;
}

// Returns at once if end of stream was already seen; data that arrives meanwhile is kept in
// m_buffer.
bool RawConnection::closedByPeer(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_eof && !deadline.hasExpired())
        fill(int(deadline.remainingTime()));
    return m_eof;
}

QByteArray soapPost(const QByteArray& body, bool keepAlive) {
    // Content-Length is the body's byte count; keepAlive false adds "Connection: close".
    return "POST /soap/halvecor.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"urn:halvecor#Login\"\r\n" +
           QByteArray(keepAlive ? "" : "Connection: close\r\n") +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Login and password are HTML-escaped before UTF-8 encoding, so & < > and quotes cannot break the
// envelope.
QByteArray loginCall(const QString& login, const QString& password) {
    return "<?xml version=\"1.0\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<m:Login xmlns:m=\"urn:halvecor\"><login>" +
           login.toHtmlEscaped().toUtf8() + "</login><pass>" + password.toHtmlEscaped().toUtf8() +
           "</pass></m:Login></soap:Body></soap:Envelope>";
}
