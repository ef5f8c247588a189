#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The reference signal service as a real process on a free loopback port,
// with a fresh database. start() also points this process's client at it
// (HALVECOR_SERVICE_HOST / HALVECOR_SERVICE_SCHEME).
class SignalService {
public:
    SignalService();
    ~SignalService(); // stops the process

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

    QString databasePath() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
