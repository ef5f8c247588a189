#pragma once

#include "tests/support/postgres_server.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The reference signal service as a real process on a free loopback port,
// with a fresh database. start() also points this process's client at it
// (HALVECOR_SERVICE_HOST / HALVECOR_SERVICE_SCHEME).
class SignalService {
public:
    enum class Store { Sqlite, Postgresql };
    // "postgresql" in HALVECOR_TEST_STORE runs the same tests on PostgreSQL.
    static Store storeFromEnvironment();

    // A fresh database: a SQLite file, or a database on a PostgreSQL server
    // of its own, started by start() and stopped with the service.
    explicit SignalService(Store store = storeFromEnvironment());
    // Another service instance on a database that exists already (a file or
    // a URI), as several instances behind a balancer share one.
    explicit SignalService(const QString& sharedDatabase);
    ~SignalService(); // stops the process, then its PostgreSQL server if any

    // Extra words for "serve", e.g. {"--max-connections-per-peer", "4"}.
    bool start(const QStringList& serveArguments = {});
    void stop();
    bool isRunning() const;
    QString host() const; // "127.0.0.1:PORT"
    quint16 port() const;

    // Runs the admin command line on the same database; fails the test on error.
    // e.g. admin({"add-user", "demo", "secret"}); admin({"publish", "1.2345 BUY"}).
    QString admin(const QStringList& arguments) const;

    // One line per request the service received, "METHOD PATH OPERATION"
    // ("GET /soap/halvecor.php -", "POST /soap/halvecor.php Login").
    QStringList requestLog() const;
    // The log's lines as written: "TIME PEER METHOD PATH OPERATION STATUS DURATION".
    QStringList fullRequestLog() const;
    QString requestLogPath() const;
    QProcess& process() { return m_process; }
    int countRequests(const QString& methodPathOrOperation) const;

    Store store() const { return m_store; }
    // The file or URI given to --db; known once start() has succeeded.
    QString databaseLocation() const { return m_database; }
    // The private server of a PostgreSQL store, else null.
    PostgresServer* postgres() const { return m_postgres.get(); }

private:
    bool prepareDatabase();

    Store m_store;
    QString m_database;
    std::unique_ptr<PostgresServer> m_postgres;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
