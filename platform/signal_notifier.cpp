/*
 * Builds the notifier as a chooser whose tray test and factories all ask one TrayPresence on the
 * session bus. The tray is chosen at start, or later when the presence reports that a tray may
 * have appeared. A tray made while a StatusNotifier host is present is also given a
 * desktop-notification notifier to announce through.
 */
#include "platform/signal_notifier.h"

#include "platform/signal_notifier_chooser.h"
#include "platform/signal_notifier_freedesktop.h"
#include "platform/signal_notifier_tray.h"
#include "platform/tray_presence.h"

#include <QDBusConnection>

QString balloonText(const QString& text) {
    // Counts UTF-16 units. A 300-unit text keeps 255 units, or 254 when unit 255 opens a surrogate
    // pair, so no character is split.
    qsizetype length = qMin<qsizetype>(text.size(), 255);
    // Not half a character.
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

std::unique_ptr<SignalNotifier> createSignalNotifier(QObject* parent) {
    using halvecor::TrayPresence;
    // Owned by the chooser below, whose options use it.
    auto* presence = new TrayPresence(QDBusConnection::sessionBus());
    ChoosingSignalNotifier::Options options;
    options.trayAvailable = [presence] { return presence->kind() != TrayPresence::Kind::None; };
    options.makeTray = [presence] {
        auto tray = std::make_unique<TraySignalNotifier>();
        // Asked as Qt asked when the icon was made, right before: what Qt chose.
        if (presence->statusNotifierHostNow())
            tray->announceThrough(
                std::make_unique<FreedesktopSignalNotifier>(QDBusConnection::sessionBus()));
        return tray;
    };
    options.makeFallback = [] {
        return std::make_unique<FreedesktopSignalNotifier>(QDBusConnection::sessionBus());
    };
    auto chooser = std::make_unique<ChoosingSignalNotifier>(std::move(options), parent);
    // As a child of the chooser, the presence is deleted only after the chooser's options, and the
    // lambdas that capture it, are gone.
    presence->setParent(chooser.get());
    QObject::connect(presence, &TrayPresence::mayHaveAppeared, chooser.get(),
                     &ChoosingSignalNotifier::trayMayHaveAppeared);
    return chooser;
}
