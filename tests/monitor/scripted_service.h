#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// A stand-in for the signal service that answers with whatever text a test
// sets, for answers the reference service never gives (an id line that is not
// a number, bare LF or CR after the id). It speaks the same SOAP 1.1 answer
// form on a free loopback port; start() points this process's client at it.
class ScriptedService {
public:
    ScriptedService();
    ~ScriptedService();

    bool start();
    // Every call of the operation answers with this text from now on.
    void setAnswer(const QString& operation, const QString& text);
    // Operations asked for so far, in order.
    QStringList calls() const;

private:
    std::string respond(const std::string& body);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    QByteArray m_savedHost;
    mutable QMutex m_mutex;
    QMap<QString, QString> m_answers;
    QStringList m_calls;
};
