/*
 * Fakes for the main window's services write each request into a shared OutsideWorld as an event
 * string, and its onEvent hook runs at once, so a test sees the window's state at that moment.
 */
#include "tests/support/main_window_fakes.h"

void OutsideWorld::record(const QString& event) {
    events.append(event);
    if (onEvent)
        onEvent(event);
}

void FakeNotifier::showBalloon(const QString& title, const QString& text) {
    m_balloons.append({title, text});
    if (m_world)
        m_world->record(QStringLiteral("balloon"));
}

QStringList FakeNotifier::balloonTexts() const {
    QStringList texts;
    for (const Balloon& balloon : m_balloons)
        texts.append(balloon.title + QLatin1Char('|') + balloon.text);
    return texts;
}

MainWindowServices fakeServices(OutsideWorld* world, bool tray, FakeNotifier** notifier) {
    MainWindowServices services;
    auto fake = std::make_unique<FakeNotifier>(world, tray);
    *notifier = fake.get();
    services.notifier = std::move(fake);
    services.sound = std::make_unique<FakeSound>(world);
    services.openPage = [world](const QString& address) { world->record(u"open " + address); };
    return services;
}
