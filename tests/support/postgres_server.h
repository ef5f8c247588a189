#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A private PostgreSQL server for one test process: a fresh cluster made by
// initdb in a temporary folder, listening only on a Unix socket in that
// folder. Run as the unprivileged "postgres" user from Debian's package when
// the tests run as root (the server refuses root). Stopped by stop() or the
// destructor, and by the kernel should the test process die first.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Once stopped, start() runs the same cluster again, its databases kept.
    bool start();
    void stop();
    bool isRunning() const;

    // A new empty database (name: lower-case letters, digits, '_'); empty on failure.
    QString createDatabase(const QString& name);
    // The connection URI of a database, whether it exists or not.
    QString uri(const QString& database) const;
    // Runs fixed SQL as the superuser; each row's first column, or nothing on error.
    std::optional<QStringList> query(const QString& database, const QByteArray& sql) const;

private:
    QString dataDirectory() const;
    QString logPath() const;
    QStringList asServerUser(const QStringList& command) const;
    bool initCluster();
    bool waitUntilReady();

    QTemporaryDir m_dir;
    QProcess m_process;
};
