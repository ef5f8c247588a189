#include "platform/single_instance.h"

#include "platform/private_files.h"
#include "platform/window_activation.h"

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
// A request is one line: "activate", or "activate TOKEN".
constexpr char kRequest[] = "activate";
// The longest line a request can be: the word, a space, a token, the newline.
constexpr qint64 kMaxRequestLine = sizeof kRequest + 256 + 1;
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

namespace {

// What a well-formed token handed over reads as; anything else as none.
QString usableToken(const QString& token) {
    return isActivationToken(token) ? token : QString();
}

} // namespace

void SingleInstance::readRequest() {
    auto* client = qobject_cast<QLocalSocket*>(sender());
    if (!client)
        return;
    // Bytes that cannot begin a request end the connection at once; a line
    // longer than any request is not one either.
    const QByteArray word(kRequest);
    const QByteArray start = client->peek(word.size() + 1);
    const bool mayBeRequest =
        start.size() <= word.size()
            ? word.startsWith(start)
            : start.startsWith(word) && (start.back() == ' ' || start.back() == '\n');
    if (mayBeRequest && !client->canReadLine() && client->bytesAvailable() < kMaxRequestLine)
        return;
    const QByteArray line = mayBeRequest ? client->readLine(kMaxRequestLine + 1) : QByteArray();
    client->abort();
    client->deleteLater();
    if (!line.endsWith('\n'))
        return;
    const QByteArray rest = line.chopped(1).mid(word.size());
    if (rest.isEmpty() || rest.startsWith(' '))
        Q_EMIT activationRequested(usableToken(QString::fromLatin1(rest.mid(1))));
}

void SingleInstance::Activate(const QString& activationToken) {
    Q_EMIT activationRequested(usableToken(activationToken));
}

bool SingleInstance::askFirstToActivate(const QString& activationToken) {
    const QString token = usableToken(activationToken);
    if (m_bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
            QString::fromLatin1(kInterface), QStringLiteral("Activate"));
        call << token;
        if (m_bus.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    QLocalSocket socket;
    socket.connectToServer(m_directory + QStringLiteral("/halvecor.socket"));
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    QByteArray request(kRequest);
    if (!token.isEmpty())
        request += ' ' + token.toLatin1();
    socket.write(request + '\n');
    const bool sent = socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kAnswerMs);
    return sent;
}

} // namespace halvecor
