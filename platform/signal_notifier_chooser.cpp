#include "platform/signal_notifier_chooser.h"

ChoosingSignalNotifier::ChoosingSignalNotifier(Options options, QObject* parent)
    : SignalNotifier(parent)
    , m_options(std::move(options)) {
    m_recheck.setInterval(m_options.recheckIntervalMs);
    connect(&m_recheck, &QTimer::timeout, this, &ChoosingSignalNotifier::recheck);
    if (m_options.trayAvailable()) {
        use(m_options.makeTray());
    } else {
        use(m_options.makeFallback());
        if (m_options.rechecks > 0)
            m_recheck.start();
    }
}

ChoosingSignalNotifier::~ChoosingSignalNotifier() = default;

void ChoosingSignalNotifier::use(std::unique_ptr<SignalNotifier> notifier) {
    m_current = std::move(notifier);
    m_current->setToolTip(m_toolTip);
    m_current->setIcon(m_icon);
    m_current->setVisible(m_visible);
    connect(m_current.get(), &SignalNotifier::activated, this, &SignalNotifier::activated);
}

void ChoosingSignalNotifier::recheck() {
    ++m_rechecksDone;
    if (m_options.trayAvailable()) {
        m_recheck.stop();
        use(m_options.makeTray());
    } else if (m_rechecksDone >= m_options.rechecks) {
        m_recheck.stop();
    }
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
