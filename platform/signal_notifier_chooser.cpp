/*
 * Forwards each call to the current notifier and keeps the tooltip, icon and visibility so that a
 * replacement can be given them. It starts in the tray or on the fallback and switches at most
 * once, from the fallback to the tray.
 */
#include "platform/signal_notifier_chooser.h"

ChoosingSignalNotifier::ChoosingSignalNotifier(Options options, QObject* parent)
    : SignalNotifier(parent)
    , m_options(std::move(options)) {
    m_inTray = m_options.trayAvailable();
    use(m_inTray ? m_options.makeTray() : m_options.makeFallback());
}

ChoosingSignalNotifier::~ChoosingSignalNotifier() = default;

void ChoosingSignalNotifier::use(std::unique_ptr<SignalNotifier> notifier) {
    // Assigning destroys the previous notifier and with it its activated connection; the new one
    // gets the kept state and its clicks are forwarded.
    m_current = std::move(notifier);
    m_current->setToolTip(m_toolTip);
    m_current->setIcon(m_icon);
    m_current->setVisible(m_visible);
    connect(m_current.get(), &SignalNotifier::activated, this, &SignalNotifier::activated);
}

void ChoosingSignalNotifier::trayMayHaveAppeared() {
    // Once in the tray it never goes back, even if the tray later goes away.
    if (m_inTray || !m_options.trayAvailable())
        return;
    m_inTray = true;
    use(m_options.makeTray());
}

void ChoosingSignalNotifier::setToolTip(const QString& toolTip) {
    m_toolTip = toolTip;
    m_current->setToolTip(toolTip);
}

void ChoosingSignalNotifier::setIcon(const QIcon& icon) {
    m_icon = icon;
    m_current->setIcon(icon);
}

void ChoosingSignalNotifier::setVisible(bool visible) {
    m_visible = visible;
    m_current->setVisible(visible);
}

bool ChoosingSignalNotifier::hasTray() const {
    return m_current->hasTray();
}

void ChoosingSignalNotifier::showBalloon(const QString& title, const QString& text) {
    m_current->showBalloon(title, text);
}
