/*
 * A loopback HTTP stub run on a background thread. run() accepts one connection at a time, and
 * serve() answers every request on it until the client closes, so a second connection waits in the
 * listen backlog. Each request is parsed only far enough to find its method and SOAP operation,
 * then logged and answered with an envelope holding the value set by answer(), by default int 0.
 * The mutex guards the answers, the log and the count shared with the test thread, and m_stopping
 * is checked every 100 ms.
 */
#include "tests/support/serial_http_server.h"

#include <QXmlStreamReader>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Requests of the client are a few KB; anything past this is a broken test.
constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

// Wakes the loops now and then to notice the server stopping.
constexpr int kPollMs = 100;

// Returns the first element inside an element whose local name is Body, e.g.
// <SOAP-ENV:Body><NS1:Login> gives Login; an empty Body yields an empty name, and a body without
// one yields "?".
QString operationOf(const QByteArray& body) {
    QXmlStreamReader xml(body);
    while (xml.readNextStartElement()) {
        if (xml.name() != u"Body")
            continue;
        return xml.readNextStartElement() ? xml.name().toString() : QString();
    }
    return QStringLiteral("?");
}

// Content-Length of a header block, or -1 when it has none.
qsizetype contentLength(const QByteArray& head) {
    // Lines keep their \r, which trimmed() removes; the name matches in any case, e.g.
    // "content-length: 42\r" gives 42.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

SerialHttpServer::SerialHttpServer()
    : m_savedHost(qgetenv("HALVECOR_SERVICE_HOST"))
    , m_savedScheme(qgetenv("HALVECOR_SERVICE_SCHEME")) {}

// The thread is joined before the listener is closed, so it never polls a closed descriptor; the
// saved variables are put back last, or unset.
SerialHttpServer::~SerialHttpServer() {
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
    const auto restore = [](const char* name, const QByteArray& saved) {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    };
    restore("HALVECOR_SERVICE_HOST", m_savedHost);
    restore("HALVECOR_SERVICE_SCHEME", m_savedScheme);
}

// A later call for the same operation replaces the earlier answer.
void SerialHttpServer::answer(const QString& operation, const QString& typeName,
                              const QString& value) {
    const std::lock_guard lock(m_mutex);
    m_answers.insert(operation, {typeName, value});
}

bool SerialHttpServer::start() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    qputenv("HALVECOR_SERVICE_HOST",
            QByteArrayLiteral("127.0.0.1:") + QByteArray::number(ntohs(address.sin_port)));
    qputenv("HALVECOR_SERVICE_SCHEME", QByteArrayLiteral("http"));
    m_thread = std::thread([this] { run(); });
    return true;
}

QStringList SerialHttpServer::requestLog() const {
    const std::lock_guard lock(m_mutex);
    return m_log;
}

int SerialHttpServer::connectionCount() const {
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

// A timed poll instead of a blocking accept lets a stop be seen within kPollMs; the next
// connection is accepted only after serve() returns.
void SerialHttpServer::run() {
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            ++m_connections;
        }
        serve(socket);
        ::close(socket);
    }
}

// Handles requests that arrive split or back to back: a full head plus Content-Length bytes must
// be buffered before replying. E.g. with the head ending at 120 and a length of 300, the reply
// waits for 424 bytes. A missing or negative length means no body.
void SerialHttpServer::serve(int socket) {
    QByteArray buffer;
    while (!m_stopping) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = buffer.left(headEnd);
            const qsizetype bodyLength = qMax<qsizetype>(contentLength(head), 0);
            if (buffer.size() >= headEnd + 4 + bodyLength) {
                // The method is the request line's first word; anything other than GET is treated
                // as a SOAP call.
                const QByteArray method = head.left(head.indexOf(' '));
                const QByteArray reply = replyTo(method, buffer.mid(headEnd + 4, bodyLength));
                // Removed before sending, so the bytes of a following request stay in the buffer.
                buffer.remove(0, headEnd + 4 + bodyLength);
                // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a short or
                // failed send ends the connection.
                if (::send(socket, reply.constData(), static_cast<size_t>(reply.size()),
                           MSG_NOSIGNAL) != reply.size())
                    return;
                continue;
            }
        }
        // Reached only while a request is incomplete; past 1 MiB the connection is dropped.
        if (buffer.size() > kMaxRequestBytes)
            return;
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, kPollMs) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0)
            return; // the client closed its connection
        buffer.append(chunk, got);
    }
}

QByteArray SerialHttpServer::replyTo(const QByteArray& method, const QByteArray& body) {
    QByteArray content;
    QByteArray contentType;
    if (method == "GET") {
        const std::lock_guard lock(m_mutex);
        m_log.append(QStringLiteral("GET -"));
        content = "<html><body></body></html>";
        contentType = "text/html";
    } else {
        const QString operation = operationOf(body);
        std::pair<QString, QString> result{QStringLiteral("int"), QStringLiteral("0")};
        {
            const std::lock_guard lock(m_mutex);
            m_log.append(QStringLiteral("POST ") + operation);
            // An operation with no answer set keeps the default int 0.
            result = m_answers.value(operation, result);
        }
        // Operation and type go in raw and only the value is escaped, e.g. answer("Login",
        // "string", "a<b") gives a&lt;b inside LoginResponse.
        content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<SOAP-ENV:Envelope"
                                 " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                                 " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                                 " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                                 "<SOAP-ENV:Body><NS1:%1Response xmlns:NS1=\"urn:serial\">"
                                 "<return xsi:type=\"xsd:%2\">%3</return>"
                                 "</NS1:%1Response></SOAP-ENV:Body></SOAP-ENV:Envelope>")
                      .arg(operation, result.first, result.second.toHtmlEscaped())
                      .toUtf8();
        contentType = "text/xml; charset=utf-8";
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content;
}
