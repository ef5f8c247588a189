/*
 * Drives the tray icon as a SignalNotifier: a plain click on the icon becomes activated(), and on
 * xcb so does a left click that TrayClickFilter catches while a modal window blocks input.
 * Balloons use the icon's own message unless announceThrough() has handed over another notifier.
 * That notifier then shows them, and its activated() is forwarded as the icon's.
 */
#include "platform/signal_notifier_tray.h"

#include "platform/tray_click_filter.h"

#include <QGuiApplication>

TraySignalNotifier::TraySignalNotifier(QObject* parent)
    : SignalNotifier(parent)
    , m_icon(this) {
    m_icon.setObjectName(QStringLiteral("TrayIcon1"));
    // A click on the icon; double clicks and the context menu are not clicks.
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    Q_EMIT activated();
            });
    // Only on the xcb platform; elsewhere m_clickUnderModal stays null and clicks under a modal
    // window are not caught.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_clickUnderModal =
            std::make_unique<halvecor::TrayClickFilter>(m_icon, [this] { Q_EMIT activated(); });
}

TraySignalNotifier::~TraySignalNotifier() = default;

void TraySignalNotifier::announceThrough(std::unique_ptr<SignalNotifier> balloons) {
    m_balloons = std::move(balloons);
    // A second call replaces and destroys the earlier notifier, which takes its connection with
    // it.
    connect(m_balloons.get(), &SignalNotifier::activated, this, &SignalNotifier::activated);
}

void TraySignalNotifier::setToolTip(const QString& toolTip) {
    m_icon.setToolTip(toolTip);
}

void TraySignalNotifier::setIcon(const QIcon& icon) {
    m_icon.setIcon(icon);
}

void TraySignalNotifier::setVisible(bool visible) {
    m_icon.setVisible(visible);
}

bool TraySignalNotifier::hasTray() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TraySignalNotifier::showBalloon(const QString& title, const QString& text) {
    if (m_balloons) {
        m_balloons->showBalloon(title, text);
        return;
    }
    // The text goes through balloonText first and shows for 3000 ms.
    m_icon.showMessage(title, balloonText(text), QSystemTrayIcon::Information, 3000);
}
