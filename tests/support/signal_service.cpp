/*
 * Runs the service program as a child process for tests. start() prepares a database, either a
 * SQLite file in a temporary folder or a new database on a private PostgreSQL server, and runs
 * 'admin init' on it. It then launches 'serve' on port 0 and reads the port the service prints
 * before exporting it for this process's client. admin() runs further commands on the same
 * database. The request log that 'serve' writes into the folder is read back and filtered for
 * assertions.
 */
#include "tests/support/signal_service.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtGlobal>

namespace {

// kStartMs bounds the launch, the announcement read and each shutdown wait; kAdminMs bounds each
// admin run.
constexpr int kStartMs = 30'000;
constexpr int kAdminMs = 60'000;

// An empty or unset HALVECOR_BIN_DIR falls back to the build-time folder.
QString serviceProgram() {
    QString dir = qEnvironmentVariable("HALVECOR_BIN_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(HALVECOR_DEFAULT_BIN_DIR);
    return QDir(dir).filePath(QStringLiteral("halvecor-signal-service"));
}

} // namespace

SignalService::Store SignalService::storeFromEnvironment() {
    // Any value other than exactly "postgresql", or none at all, selects SQLite.
    return qEnvironmentVariable("HALVECOR_TEST_STORE") == u"postgresql" ? Store::Postgresql
                                                                        : Store::Sqlite;
}

SignalService::SignalService(Store store)
    : m_store(store) {
    // stderr goes straight to the test's output, while stdout stays readable for the port
    // announcement.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SignalService::SignalService(const QString& sharedDatabase)
    : m_store(sharedDatabase.startsWith(QLatin1String("postgresql://")) ? Store::Postgresql
                                                                        : Store::Sqlite)
    , m_database(sharedDatabase) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// The service is stopped before the database server it uses.
SignalService::~SignalService() {
    stop();
    if (m_postgres)
        m_postgres->stop();
}

// A database given to the constructor, or made by an earlier start(), is reused, so a restart
// after stop() keeps its data.
bool SignalService::prepareDatabase() {
    if (!m_database.isEmpty())
        return true;
    if (m_store == Store::Sqlite) {
        m_database = m_dir.filePath(QStringLiteral("signals.sqlite"));
        return true;
    }
    m_postgres = std::make_unique<PostgresServer>();
    if (!m_postgres->start())
        return false;
    m_database = m_postgres->createDatabase(QStringLiteral("signals"));
    return !m_database.isEmpty();
}

QString SignalService::requestLogPath() const {
    return m_dir.filePath(QStringLiteral("requests.log"));
}

bool SignalService::start(const QStringList& serveArguments) {
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        qWarning("SignalService: no temporary directory");
        return false;
    }
    if (!prepareDatabase()) {
        qWarning("SignalService: no database");
        return false;
    }

    // 'admin init' must finish with exit code 0 on the same database before 'serve' is launched.
    QProcess init;
    init.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    init.start(serviceProgram(), {QStringLiteral("admin"), QStringLiteral("--db"), m_database,
                                  QStringLiteral("init")});
    if (!init.waitForFinished(kAdminMs) || init.exitStatus() != QProcess::NormalExit ||
        init.exitCode() != 0) {
        qWarning("SignalService: 'admin init' failed: %s", qPrintable(init.errorString()));
        return false;
    }

    // Port 0 lets the service pick a free port; serveArguments come after the fixed words.
    m_process.start(serviceProgram(),
                    QStringList{QStringLiteral("serve"), QStringLiteral("--db"), m_database,
                                QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--request-log"), requestLogPath()} +
                        serveArguments);
    if (!m_process.waitForStarted(kStartMs)) {
        qWarning("SignalService: cannot start %s: %s", qPrintable(serviceProgram()),
                 qPrintable(m_process.errorString()));
        return false;
    }

    // The service announces its port once it accepts connections.
    QByteArray announced;
    // Collects stdout until a whole line has arrived, since it may come in pieces; each wait may
    // take up to kStartMs.
    while (!announced.contains('\n')) {
        if (!m_process.waitForReadyRead(kStartMs)) {
            qWarning("SignalService: no 'listening on' line from the service");
            stop();
            return false;
        }
        announced += m_process.readAllStandardOutput();
    }
    const QByteArray line = announced.left(announced.indexOf('\n')).trimmed();
    bool ok = false;
    const int port = line.mid(line.lastIndexOf(':') + 1).toInt(&ok);
    if (!line.startsWith("listening on ") || !ok || port <= 0 || port > 65535) {
        qWarning("SignalService: unexpected announcement '%s'", line.constData());
        stop();
        return false;
    }
    m_port = static_cast<quint16>(port);
    // Exported only once the port is known, so the client is never pointed at port 0.
    qputenv("HALVECOR_SERVICE_HOST", host().toUtf8());
    qputenv("HALVECOR_SERVICE_SCHEME", "http");
    return true;
}

void SignalService::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, then SIGKILL if the service has not exited within kStartMs.
    m_process.terminate();
    if (!m_process.waitForFinished(kStartMs)) {
        m_process.kill();
        m_process.waitForFinished(kStartMs);
    }
}

bool SignalService::isRunning() const {
    return m_process.state() == QProcess::Running;
}

QString SignalService::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

quint16 SignalService::port() const {
    return m_port;
}

// Waits up to kAdminMs. On a timeout, a crash or a non-zero exit it records a test failure through
// QTest::qFail, but still returns the trimmed stdout.
QString SignalService::admin(const QStringList& arguments) const {
    QProcess process;
    process.start(serviceProgram(),
                  QStringList{QStringLiteral("admin"), QStringLiteral("--db"), m_database} +
                      arguments);
    const bool finished = process.waitForFinished(kAdminMs);
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString message =
            QStringLiteral("admin %1 failed: %2")
                .arg(arguments.join(u' '), QString::fromUtf8(process.readAllStandardError()));
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    }
    return output;
}

QStringList SignalService::requestLog() const {
    QStringList requests;
    for (const QString& line : fullRequestLog())
        requests.append(line.section(u' ', 2, 4));
    return requests;
}

// A log not yet written reads as empty; blank lines, such as the one after the final newline, are
// dropped.
QStringList SignalService::fullRequestLog() const {
    QFile file(requestLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

// A line counts if it equals the argument, starts with it plus a space, or has it as its
// operation, e.g. "POST /soap/halvecor.php Login" counts for "POST", "POST /soap/halvecor.php" and
// "Login".
int SignalService::countRequests(const QString& methodPathOrOperation) const {
    int count = 0;
    for (const QString& line : requestLog()) {
        if (line == methodPathOrOperation || line.startsWith(methodPathOrOperation + u' ') ||
            line.section(u' ', 2) == methodPathOrOperation)
            ++count;
    }
    return count;
}
