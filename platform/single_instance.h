#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QLocalServer;

namespace halvecor {

// One running copy of the program per user: two copies under one home rewrite
// the same journals and settings and lose each other's entries.
//
// The first start holds a lock file (the kernel drops the lock when its holder
// dies, so a crashed copy never blocks the next start) and listens for later
// starts: on the session bus under the name org.brenholt.Halvecor (method
// Activate on /org/brenholt/Halvecor), and on a local socket beside the lock
// for a desktop without a bus. A later start finds it, asks it to come to the
// front and ends. It passes on the activation token its launcher gave it, so
// that a Wayland compositor lets the running copy's window come forward.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.brenholt.Halvecor")
public:
    // lockDirectory holds the lock file and the socket; created 0700 when
    // missing. bus may be disconnected (no session bus).
    SingleInstance(const QString& lockDirectory, const QDBusConnection& bus,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR, or the user's own cache directory where it is unset.
    [[nodiscard]] static QString defaultLockDirectory();

    // True when no other copy runs: this one goes on.
    [[nodiscard]] bool isFirst() const { return m_first; }

    // From a later start: asks the running copy to bring its foremost window
    // to the front, handing over the start's activation token (may be empty).
    // Waits a bounded time; false when it could not be asked.
    [[nodiscard]] bool askFirstToActivate(const QString& activationToken = QString());

public Q_SLOTS:
    // Called over the bus by a later start.
    Q_SCRIPTABLE void Activate(const QString& activationToken);

Q_SIGNALS:
    // The token is empty unless a well-formed one was handed over.
    void activationRequested(const QString& activationToken);

private:
    // Unavailable: no lock file can be had here; the bus name alone decides.
    enum class Lock { Held, Busy, Unavailable };
    Lock lock();
    bool claimBusName();
    void listenLocally();
    void readRequest();

    QString m_directory;
    QDBusConnection m_bus;
    int m_lockFd = -1;
    bool m_first = false;
    bool m_ownsBusName = false;
    QLocalServer* m_server = nullptr;
};

} // namespace halvecor
