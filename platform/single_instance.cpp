#include "platform/single_instance.h"

#include "platform/private_files.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace halvecor {

namespace {

constexpr auto kBusName = "org.brenholt.Halvecor";
constexpr auto kObjectPath = "/org/brenholt/Halvecor";
constexpr auto kInterface = "org.brenholt.Halvecor";
constexpr char kRequest[] = "activate\n";
// A later start gives up on a copy that does not answer in this time.
constexpr int kAnswerMs = 3000;
// A local client that sends nothing is dropped after this time.
constexpr int kIdleClientMs = 5000;

} // namespace

SingleInstance::SingleInstance(const QString& lockDirectory, const QDBusConnection& bus,
                               QObject* parent)
    : QObject(parent)
    , m_directory(lockDirectory)
    , m_bus(bus) {
    const Lock state = lock();
    if (state == Lock::Busy)
        return; // another copy holds it
    // With the lock held the bus name is normally free; a copy whose lock
    // lies elsewhere (another XDG_RUNTIME_DIR) is still found by the name.
    if (!claimBusName())
        return;
    m_first = true;
    if (state == Lock::Held)
        listenLocally();
}

SingleInstance::~SingleInstance() {
    if (m_ownsBusName) {
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
        m_bus.unregisterService(QString::fromLatin1(kBusName));
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::defaultLockDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Halvecor");
}

SingleInstance::Lock SingleInstance::lock() {
    if (!makePrivateDirectory(m_directory))
        return Lock::Unavailable;
    const QString path = m_directory + QStringLiteral("/halvecor.lock");
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Lock::Unavailable;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Lock::Busy : Lock::Unavailable;
    }
    m_lockFd = fd;
    return Lock::Held;
}

bool SingleInstance::claimBusName() {
    if (!m_bus.isConnected())
        return true;
    QDBusConnectionInterface* bus = m_bus.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        QString::fromLatin1(kBusName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return true; // the bus refused for its own reasons: the lock decides
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    m_ownsBusName = true;
    m_bus.registerObject(QString::fromLatin1(kObjectPath), this,
                         QDBusConnection::ExportScriptableSlots);
    return true;
}

void SingleInstance::listenLocally() {
    const QString path = m_directory + QStringLiteral("/halvecor.socket");
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that crashed: ours now, since we hold the lock.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return; // later starts still end; they just cannot raise this copy
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, &SingleInstance::readRequest);
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QTimer::singleShot(kIdleClientMs, client, [client] {
                client->abort();
                client->deleteLater();
            });
        }
    });
}

void SingleInstance::readRequest() {
    auto* client = qobject_cast<QLocalSocket*>(sender());
    if (!client)
        return;
    // One short line is all a request is; anything longer is not one.
    constexpr qint64 limit = sizeof kRequest - 1;
    if (!client->canReadLine() && client->bytesAvailable() < limit)
        return;
    const QByteArray line = client->read(limit);
    client->abort();
    client->deleteLater();
    if (line == kRequest)
        Q_EMIT activationRequested();
}

void SingleInstance::Activate() {
    Q_EMIT activationRequested();
}

bool SingleInstance::askFirstToActivate() {
    if (m_bus.isConnected()) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
            QString::fromLatin1(kInterface), QStringLiteral("Activate"));
        if (m_bus.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    QLocalSocket socket;
    socket.connectToServer(m_directory + QStringLiteral("/halvecor.socket"));
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    socket.write(kRequest, sizeof kRequest - 1);
    const bool sent = socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kAnswerMs);
    return sent;
}

} // namespace halvecor
