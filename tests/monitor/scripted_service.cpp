/*
 * Runs an httplib server on a background thread. start() binds a loopback port, registers the
 * handlers and points this process's client at the port through environment variables. Every POST
 * goes through respond(), which picks the operation out of the SOAP request, records it and wraps
 * the text the test set for it in a SOAP envelope. The answer map and the call list are shared by
 * the server thread and the test thread under one mutex. The destructor stops the server, joins
 * the thread and restores the earlier host variable.
 */
#include "tests/monitor/scripted_service.h"

#include <QMutexLocker>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <httplib.h>

ScriptedService::ScriptedService()
    : m_server(std::make_unique<httplib::Server>())
    , m_savedHost(qgetenv("HALVECOR_SERVICE_HOST")) {}

ScriptedService::~ScriptedService() {
    // listen_after_bind blocks until the server stops, so stopping must come before the join or
    // the join would never return.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_savedHost.isNull())
        qunsetenv("HALVECOR_SERVICE_HOST");
    else
        qputenv("HALVECOR_SERVICE_HOST", m_savedHost);
}

bool ScriptedService::start() {
    m_server->Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/xml");
    });
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(respond(req.body), "text/xml; charset=utf-8");
    });
    // One request per connection, so stopping never waits on an idle kept-alive one.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // A port of zero or below counts as failure; no thread is started and the environment is left
    // untouched.
    if (m_port <= 0)
        return false;
    // Bound and listening already: calls queue until the accept loop runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Set only after the server is listening, so the client's first call already finds it.
    qputenv("HALVECOR_SERVICE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(m_port));
    qputenv("HALVECOR_SERVICE_SCHEME", "http");
    return true;
}

void ScriptedService::setAnswer(const QString& operation, const QString& text) {
    QMutexLocker lock(&m_mutex);
    m_answers.insert(operation, text);
}

QStringList ScriptedService::calls() const {
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

std::string ScriptedService::respond(const std::string& body) {
    // The operation is the first element inside the SOAP body.
    QXmlStreamReader request(QByteArray::fromStdString(body));
    QString operation;
    int depth = 0;
    // Depth is only ever counted up: Envelope is 1, Body 2 and the operation 3, so for Envelope,
    // Body, Login the name read is Login. The loop ends as soon as a name is found.
    while (!request.atEnd() && operation.isEmpty()) {
        if (request.readNext() == QXmlStreamReader::StartElement && ++depth == 3)
            operation = request.name().toString();
    }
    QString answer;
    {
        QMutexLocker lock(&m_mutex);
        // Each call is recorded, even one whose operation has no answer set; that one gets an
        // empty answer text.
        m_calls.append(operation);
        answer = m_answers.value(operation);
    }

    QByteArray out;
    QXmlStreamWriter xml(&out);
    const QString env = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    const QString xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
    xml.writeStartDocument();
    xml.writeNamespace(env, QStringLiteral("SOAP-ENV"));
    xml.writeNamespace(xsi, QStringLiteral("xsi"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    xml.writeStartElement(env, QStringLiteral("Envelope"));
    xml.writeStartElement(env, QStringLiteral("Body"));
    xml.writeStartElement(QStringLiteral("urn:halvecor"), operation + u"Response");
    xml.writeStartElement(QStringLiteral("return"));
    xml.writeAttribute(xsi, QStringLiteral("type"), QStringLiteral("xsd:string"));
    // A parser reads a bare CR as LF; written as a reference it stays a CR.
    const QStringList pieces = answer.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces.at(i));
    }
    // Ending the document closes every element still open, from return out to Envelope.
    xml.writeEndDocument();
    return out.toStdString();
}
