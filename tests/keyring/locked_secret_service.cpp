/*
 * Plays the Secret Service on the session bus from a thread of its own, answering as a store whose
 * item is locked and whose unlock prompt never completes. start() launches run() and blocks until
 * run() has tried to register the object and the service name, then reports whether both worked;
 * run() serves messages until the destructor's quit(), then unregisters and disconnects.
 */
#include "tests/keyring/locked_secret_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.secrets");
const QString kLockedItem = QStringLiteral("/org/freedesktop/secrets/collection/login/1");
const QString kPrompt = QStringLiteral("/org/freedesktop/secrets/prompt/u1");

QVariant paths(const QStringList& list) {
    QList<QDBusObjectPath> objects;
    for (const QString& path : list)
        objects.append(QDBusObjectPath(path));
    return QVariant::fromValue(objects);
}

class LockedObject : public QDBusVirtualObject {
public:
    LockedObject(QAtomicInt& calls, QAtomicInt& unlocks)
        : m_calls(calls)
        , m_unlocks(unlocks) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        // Every message is counted, even one answered with an error, so a test can see that no
        // call arrived at all.
        m_calls.fetchAndAddRelaxed(1);
        const QString member = message.member();
        QDBusMessage reply;
        if (member == u"GetAll") {
            reply = message.createReply(QVariant::fromValue(QVariantMap()));
        } else if (member == u"OpenSession") {
            // Only the "plain" algorithm is accepted, with an empty output and a session path; any
            // other gets NotSupported.
            if (message.arguments().value(0).toString() == u"plain")
                reply = message.createReply({QVariant::fromValue(QDBusVariant(QString())),
                                             QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                 "/org/freedesktop/secrets/session/1")))});
            else
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                    QStringLiteral("plain sessions only"));
        } else if (member == u"SearchItems") {
            // No unlocked items and one locked item, so a client must ask for an unlock.
            reply = message.createReply({paths({}), paths({kLockedItem})});
        } else if (member == u"Unlock") {
            m_unlocks.fetchAndAddRelaxed(1);
            // Nothing unlocked at once, a prompt path instead; as Completed is never sent, the
            // client can only time out.
            reply = message.createReply({paths({}), QVariant::fromValue(QDBusObjectPath(kPrompt))});
        } else if (member == u"Prompt" || member == u"Dismiss") {
            // The prompt is "shown"; its Completed signal never comes.
            reply = message.createReply();
        } else {
            reply = message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        bus.send(reply);
        return true;
    }

private:
    QAtomicInt& m_calls;
    QAtomicInt& m_unlocks;
};

} // namespace

LockedSecretService::~LockedSecretService() {
    // quit() ends exec() in run(), and wait() holds until run() has unregistered and disconnected.
    quit();
    wait();
}

bool LockedSecretService::start() {
    QThread::start();
    // m_owned is written before the release in run(), so after this acquire it holds the
    // registration result.
    m_ready.acquire();
    return m_owned;
}

void LockedSecretService::run() {
    const QString name = QStringLiteral("locked-secret-service");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        LockedObject object(m_calls, m_unlocks);
        m_owned =
            bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SubPath) &&
            bus.registerService(kServiceName);
        m_ready.release();
        exec();
        bus.unregisterService(kServiceName);
        // Unregistered before the block ends, because the object on the stack is destroyed there.
        bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
    QDBusConnection::disconnectFromBus(name);
}
