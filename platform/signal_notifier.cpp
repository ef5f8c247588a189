#include "platform/signal_notifier.h"

#include "platform/signal_notifier_chooser.h"
#include "platform/signal_notifier_freedesktop.h"
#include "platform/signal_notifier_tray.h"

#include <QDBusConnection>
#include <QSystemTrayIcon>

QString balloonText(const QString& text) {
    qsizetype length = qMin<qsizetype>(text.size(), 255);
    // Not half a character.
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

std::unique_ptr<SignalNotifier> createSignalNotifier(QObject* parent) {
    ChoosingSignalNotifier::Options options;
    options.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    options.makeTray = [] { return std::make_unique<TraySignalNotifier>(); };
    options.makeFallback = [] {
        return std::make_unique<FreedesktopSignalNotifier>(QDBusConnection::sessionBus());
    };
    return std::make_unique<ChoosingSignalNotifier>(std::move(options), parent);
}
