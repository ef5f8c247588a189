/*
 * Runs a throwaway PostgreSQL cluster for tests. start() creates the cluster with initdb once,
 * launches the postgres binary on a Unix socket inside a temporary folder, and polls with PQping
 * until it answers; stop() escalates signals until the process ends. query() and createDatabase()
 * connect over that socket through libpq as the superuser set at cluster creation. Both server
 * commands are wrapped with setpriv for a parent-death signal, and also to drop to the postgres
 * account when the tests run as root.
 */
#include "tests/support/postgres_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <memory>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Both initdb and postgres are run from this folder.
const QString kBinaries = QStringLiteral("/usr/lib/postgresql/15/bin/");
// Made the cluster's superuser by initdb -U, and the user in every connection URI.
const char* const kSuperuser = "halvecor";
// Limits in milliseconds: initdb gets the longest, kReadyMs bounds both the launch and the
// readiness polling, and kStopMs bounds each of the three shutdown steps.
constexpr int kInitMs = 120'000;
constexpr int kReadyMs = 60'000;
constexpr int kStopMs = 30'000;

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Owns the connection so that PQfinish runs on every return path; a failed connection still comes
// back as an object to inspect with PQstatus.
Connection connect(const QString& uri) {
    return Connection(PQconnectdb(uri.toUtf8().constData()), &PQfinish);
}

// Prints at most the first 64 KiB, which is enough for startup errors; an unreadable log is
// skipped without a message.
void printLog(const QString& path) {
    QFile log(path);
    if (log.open(QIODevice::ReadOnly))
        qWarning("PostgresServer: server log:\n%s", log.read(64 * 1024).constData());
}

} // namespace

PostgresServer::PostgresServer()
    // A short path: a Unix socket's path is limited to about 100 bytes.
    : m_dir(QStringLiteral("/tmp/halvecor-pg-XXXXXX")) {}

// Stopping in the body ends the server before the members are destroyed, the process object first
// and then the temporary folder holding the cluster.
PostgresServer::~PostgresServer() {
    stop();
}

QString PostgresServer::dataDirectory() const {
    return m_dir.filePath(QStringLiteral("data"));
}

QString PostgresServer::logPath() const {
    return m_dir.filePath(QStringLiteral("postgres.log"));
}

QStringList PostgresServer::asServerUser(const QStringList& command) const {
    // The server dies with the test process, whatever ends it.
    QStringList wrapped{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig"),
                        QStringLiteral("INT")};
    // As root, the command runs with the postgres account's uid and gid and no supplementary
    // groups; without that account the list comes back empty.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user)
            return {};
        wrapped << QStringLiteral("--reuid=%1").arg(user->pw_uid)
                << QStringLiteral("--regid=%1").arg(user->pw_gid)
                << QStringLiteral("--clear-groups");
    }
    return wrapped + command;
}

bool PostgresServer::start() {
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        qWarning("PostgresServer: no temporary directory");
        return false;
    }
    // As root, the folder is handed to the postgres account, because initdb and the server write
    // into it under that identity.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user ||
            chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            qWarning("PostgresServer: no user 'postgres' to run the server as "
                     "(scripts/install-deps.sh installs postgresql-15)");
            return false;
        }
    }

    // After stop(), start() brings the same cluster back, as a restart would.
    if (!QFile::exists(dataDirectory() + QStringLiteral("/PG_VERSION")) && !initCluster())
        return false;

    // Both output channels append to the log that initdb started, so a failed start shows the
    // whole history through printLog.
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setStandardOutputFile(logPath(), QIODevice::Append);
    m_process.setStandardErrorFile(logPath(), QIODevice::Append);
    // No TCP port at all, so parallel tests never clash; durability is not
    // what these tests are about.
    const QStringList postgres = asServerUser(
        {kBinaries + QStringLiteral("postgres"), QStringLiteral("-D"), dataDirectory(),
         QStringLiteral("-k"), m_dir.path(), QStringLiteral("-c"),
         QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
         QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
         QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
         QStringLiteral("max_connections=100")});
    // setpriv is the program; the real binary and its options are its arguments.
    m_process.start(postgres.first(), postgres.mid(1));
    // waitForStarted only proves that the wrapper was launched, and readiness comes from polling
    // the socket; on either failure the log is printed and any process left behind is stopped.
    if (!m_process.waitForStarted(kReadyMs) || !waitUntilReady()) {
        qWarning("PostgresServer: the server did not start");
        printLog(logPath());
        stop();
        return false;
    }
    return true;
}

// Trust authentication means connections need no password; the cluster is made with UTF8 encoding
// and the C locale, and --no-sync skips flushing to disk.
bool PostgresServer::initCluster() {
    QProcess init;
    init.setWorkingDirectory(m_dir.path());
    init.setStandardOutputFile(logPath());
    init.setStandardErrorFile(logPath(), QIODevice::Append);
    const QStringList initdb =
        asServerUser({kBinaries + QStringLiteral("initdb"), QStringLiteral("-D"), dataDirectory(),
                      QStringLiteral("-U"), QString::fromLatin1(kSuperuser), QStringLiteral("-A"),
                      QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                      QStringLiteral("--locale=C"), QStringLiteral("--no-sync"),
                      QStringLiteral("--no-instructions")});
    init.start(initdb.first(), initdb.mid(1));
    // Fails on a timeout, a crash or a non-zero exit; the log holds initdb's own messages.
    if (!init.waitForFinished(kInitMs) || init.exitStatus() != QProcess::NormalExit ||
        init.exitCode() != 0) {
        qWarning("PostgresServer: initdb failed: %s", qPrintable(init.errorString()));
        printLog(logPath());
        return false;
    }
    return true;
}

bool PostgresServer::waitUntilReady() {
    // Probes the maintenance database over the socket; PQping only checks whether the server
    // accepts connections.
    const QByteArray probe = uri(QStringLiteral("postgres")).toUtf8();
    const QDeadlineTimer deadline(kReadyMs);
    while (!deadline.hasExpired()) {
        if (PQping(probe.constData()) == PQPING_OK)
            return true;
        // Returns at once should the server exit; otherwise a short pause.
        if (m_process.waitForFinished(100))
            return false;
    }
    return false;
}

void PostgresServer::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGINT is the fast shutdown: clients still connected are cut off.
    const auto pid = static_cast<pid_t>(m_process.processId());
    ::kill(pid, SIGINT);
    // Each step waits up to kStopMs: SIGINT, then SIGQUIT for an immediate shutdown, then SIGKILL
    // through QProcess.
    if (!m_process.waitForFinished(kStopMs)) {
        ::kill(pid, SIGQUIT);
        if (!m_process.waitForFinished(kStopMs)) {
            m_process.kill();
            m_process.waitForFinished(kStopMs);
        }
    }
}

bool PostgresServer::isRunning() const {
    return m_process.state() == QProcess::Running;
}

QString PostgresServer::uri(const QString& database) const {
    return QStringLiteral("postgresql:///%1?host=%2&user=%3")
        .arg(database, m_dir.path(), QString::fromLatin1(kSuperuser));
}

// Opens a new connection for each call and frees it with its result on every return. Only the
// first column of each row is kept. A command that returns no rows yields an empty list, not
// nullopt.
std::optional<QStringList> PostgresServer::query(const QString& database,
                                                 const QByteArray& sql) const {
    const Connection connection = connect(uri(database));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        qWarning("PostgresServer: %s", PQerrorMessage(connection.get()));
        return std::nullopt;
    }
    const Result result(PQexec(connection.get(), sql.constData()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        qWarning("PostgresServer: %s", PQresultErrorMessage(result.get()));
        return std::nullopt;
    }
    QStringList rows;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        rows.append(QString::fromUtf8(PQgetvalue(result.get(), row, 0)));
    return rows;
}

QString PostgresServer::createDatabase(const QString& name) {
    // Only a lower-case identifier that needs no quoting passes, e.g. signals or test_2; Test or
    // a-b is refused.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(name).hasMatch()) {
        qWarning("PostgresServer: '%s' is not a plain database name", qPrintable(name));
        return {};
    }
    // An identifier cannot be a bound parameter; the name is checked above.
    if (!query(QStringLiteral("postgres"), "CREATE DATABASE " + name.toUtf8()))
        return {};
    // The URI is returned only after CREATE DATABASE succeeded; a name that already exists fails
    // in the server and yields an empty string.
    return uri(name);
}
