#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

#include <memory>

class StatusNotifierWatcherProxy;

namespace halvecor {

class XEmbedTrayWatch;

// Whether the desktop has a tray for the icon, and word when one comes up.
// Two kinds: a StatusNotifierItem tray, whose watcher on the session bus
// (org.kde.StatusNotifierWatcher) has a host registered, and an X11 XEmbed
// tray, the owner of the _NET_SYSTEM_TRAY_S<n> selection.
//
// Asked here rather than through QSystemTrayIcon: Qt settles whether the D-Bus
// tray exists once per process, at the first question, so a question asked
// before the panel is up would keep the icon out of that tray for the whole run.
class TrayPresence final : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, StatusNotifier, XEmbed };

    explicit TrayPresence(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TrayPresence() override;

    // StatusNotifier first where both are up: Qt takes that one then. Costs
    // no call to the session bus.
    [[nodiscard]] Kind kind() const;
    // Asks the watcher now and waits for the answer, as Qt does when it makes
    // a tray icon.
    [[nodiscard]] bool statusNotifierHostNow() const;

Q_SIGNALS:
    // A watcher, a host or an XEmbed tray came up; kind() tells what is there.
    void mayHaveAppeared();

private:
    void askForHost();
    void setHost(bool registered);

    QDBusConnection m_bus;
    // Kept from the watcher's answers and signals, so that asking costs no call.
    bool m_host = false;
    QDBusServiceWatcher m_watcherName;
    std::unique_ptr<StatusNotifierWatcherProxy> m_watcher;
    std::unique_ptr<XEmbedTrayWatch> m_xembed;
};

} // namespace halvecor
