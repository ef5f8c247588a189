#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// A stand-in for the signal service, for answers the reference service never
// gives (a result outside its set, a SOAP Fault). It answers the warm-up GET
// with an empty page and every operation with the same canned answer. It runs
// on its own thread, because the client's calls block the thread that makes
// them. While it lives, this process's client is pointed at it.
class SoapResponder {
public:
    SoapResponder();
    ~SoapResponder();
    SoapResponder(const SoapResponder&) = delete;
    SoapResponder& operator=(const SoapResponder&) = delete;

    // Every operation returns this int.
    void answerInt(qint32 value);
    // Every operation fails with a SOAP Fault carrying this faultstring.
    void answerFault(const QString& faultString);

    // Holds every warm-up GET until release(), so a test can act while a
    // window waits in its warm-up. A held GET gives up after a long while, so
    // a window that never waits cannot hang the test.
    void holdWarmUps();
    void release();

    bool start();

    // "METHOD PATH OPERATION", as the reference service logs them.
    QStringList requestLog() const;
    int countRequests(const QString& methodPathOrOperation) const;

    // The parameters of the last operation called, by name, as sent.
    QMap<QString, QString> lastParameters() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    QByteArray m_savedHost;
    QByteArray m_savedScheme;
};
