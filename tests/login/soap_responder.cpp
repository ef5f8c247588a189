/*
 * Runs a loopback HTTP server on its own thread. It answers the warm-up GET with an empty page and
 * every SOAP POST with one configured reply, either an int result or a Fault. The handlers and the
 * test thread share State under one mutex: the setters change what the handlers do next, and the
 * POST handler logs the call and records its parameters. start binds a port, launches the thread
 * and points the client's two environment variables at it. The destructor wakes held GETs, stops
 * and joins the server, then restores those variables.
 */
#include "tests/login/soap_responder.h"

#include <QMap>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr auto kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body>";
constexpr auto kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The operation a request calls (the local name of the Body's first element)
// and its parameters by name.
struct Call {
    // Stays "?" when no Body is found or the Body has no child, so every POST still logs a third
    // word.
    QString operation = QStringLiteral("?");
    QMap<QString, QString> parameters;
};

// Reads start elements until one whose local name is Body, takes its first child as the operation
// and each child of that as a parameter. For a Body holding Login with login=demo and pass=x, the
// result is "Login" and {login: demo, pass: x}. A repeated parameter keeps its last value.
Call callOf(const std::string& body) {
    Call call;
    QXmlStreamReader xml(QByteArray::fromStdString(body));
    while (xml.readNextStartElement()) {
        if (xml.name() != u"Body")
            continue;
        if (!xml.readNextStartElement())
            break;
        call.operation = xml.name().toString();
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            call.parameters.insert(name, xml.readElementText());
        }
        break;
    }
    return call;
}

// toHtmlEscaped turns <, >, & and double quotes into entities, so markup in a fault string stays
// text.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

// The handlers capture a reference to this object, so it must stay at one address until the
// destructor has joined the server thread.
struct SoapResponder::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards every field from here down; mutable so the const readers can lock it.
    mutable std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    QStringList log;
    QMap<QString, QString> lastParameters;
    bool fault = false;
    qint32 value = 0;
    QString faultString;
};

// qgetenv gives a null array for an unset variable, which the destructor reads as unset it again
// rather than set it empty.
SoapResponder::SoapResponder()
    : m_state(std::make_unique<State>())
    , m_savedHost(qgetenv("HALVECOR_SERVICE_HOST"))
    , m_savedScheme(qgetenv("HALVECOR_SERVICE_SCHEME")) {
    State& state = *m_state;
    // One request per connection: nothing lingers once the responder stops.
    state.server.set_keep_alive_max_count(1);
    state.server.Get("/soap/halvecor.php",
                     [&state](const httplib::Request&, httplib::Response& res) {
                         // wait_for gives up the mutex while blocked, so POSTs and setters carry
                         // on; the GET returns once holding is false or 60 seconds pass, and it
                         // sends the page either way.
                         std::unique_lock lock(state.mutex);
                         state.log.append(QStringLiteral("GET /soap/halvecor.php -"));
                         state.released.wait_for(lock, std::chrono::seconds(60),
                                                 [&state] { return !state.holding; });
                         res.set_content("<html><body></body></html>", "text/html");
                     });
    state.server.Post(
        "/soap/halvecor.php", [&state](const httplib::Request& req, httplib::Response& res) {
            const Call call = callOf(req.body);
            const QString& operation = call.operation;
            QString body;
            {
                const std::lock_guard lock(state.mutex);
                state.log.append(QStringLiteral("POST /soap/halvecor.php ") + operation);
                state.lastParameters = call.parameters;
                if (state.fault) {
                    res.status = 500;
                    body = QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                          "<faultstring>%1</faultstring></SOAP-ENV:Fault>")
                               .arg(escaped(state.faultString));
                } else {
                    // Named after the operation: Login with value 1 gives <NS1:LoginResponse
                    // ...><return xsi:type="xsd:int">1</return></NS1:LoginResponse>.
                    body = QStringLiteral("<NS1:%1Response xmlns:NS1=\"urn:responder\">"
                                          "<return xsi:type=\"xsd:int\">%2</return>"
                                          "</NS1:%1Response>")
                               .arg(operation)
                               .arg(state.value);
                }
            }
            const QString document =
                QString::fromLatin1(kEnvelopeOpen) + body + QString::fromLatin1(kEnvelopeClose);
            res.set_content(document.toStdString(), "text/xml; charset=utf-8");
        });
}

// Wakes any held GET first, so its handler returns and the join does not wait out the 60 seconds.
SoapResponder::~SoapResponder() {
    release();
    m_state->server.stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
    const auto restore = [](const char* name, const QByteArray& saved) {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    };
    restore("HALVECOR_SERVICE_HOST", m_savedHost);
    restore("HALVECOR_SERVICE_SCHEME", m_savedScheme);
}

// Also clears fault, so answerInt after answerFault switches the following POSTs back to results.
void SoapResponder::answerInt(qint32 value) {
    const std::lock_guard lock(m_state->mutex);
    m_state->fault = false;
    m_state->value = value;
}

void SoapResponder::answerFault(const QString& faultString) {
    const std::lock_guard lock(m_state->mutex);
    m_state->fault = true;
    m_state->faultString = faultString;
}

void SoapResponder::holdWarmUps() {
    const std::lock_guard lock(m_state->mutex);
    m_state->holding = true;
}

// The flag changes under the lock so a waiter cannot miss it between its predicate check and its
// sleep.
void SoapResponder::release() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->holding = false;
    }
    m_state->released.notify_all();
}

// A non-positive port means binding failed; then no thread starts and the environment keeps its
// old values.
bool SoapResponder::start() {
    State& state = *m_state;
    state.port = state.server.bind_to_any_port("127.0.0.1");
    if (state.port <= 0)
        return false;
    // The socket listens from here on; connections wait until the loop accepts them.
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
    qputenv("HALVECOR_SERVICE_HOST",
            QByteArrayLiteral("127.0.0.1:") + QByteArray::number(state.port));
    qputenv("HALVECOR_SERVICE_SCHEME", QByteArrayLiteral("http"));
    return true;
}

QMap<QString, QString> SoapResponder::lastParameters() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->lastParameters;
}

QStringList SoapResponder::requestLog() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->log;
}

// A line counts when it equals the argument, starts with it plus a space, or ends with a space
// plus it. So "POST", "Login" and the whole line all match "POST /soap/halvecor.php Login", and
// "-" matches every warm-up.
int SoapResponder::countRequests(const QString& methodPathOrOperation) const {
    int count = 0;
    for (const QString& line : requestLog()) {
        if (line == methodPathOrOperation || line.startsWith(methodPathOrOperation + u' ') ||
            line.endsWith(u' ' + methodPathOrOperation))
            ++count;
    }
    return count;
}
