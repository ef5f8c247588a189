// How the main window announces a signal and records it.

#include "windows/UnitMain.h"

#include "app/messages.h"
#include "platform/signal_notifier.h"
#include "platform/signal_sound.h"
#include "windows/signal_journal.h"

void Tfrm_Main::showBalloon(const QString& text) {
    TrayIcon1->showBalloon(QString::fromLatin1(kApplicationTitle), text.left(255));
}

void Tfrm_Main::PlaySignalSound() {
    if (!FSound)
        return;
    sound().play(FSoundPath); // never interrupts a sound still playing
}

// The user's journal first: when it cannot be written, the temporary log does
// not get this signal either.
void Tfrm_Main::WriteJournals(const QString& text) {
    const QString temporaryLog = temporaryLogPath();
    if (FLog)
        prependToJournal(FLogPath, text);
    prependToJournal(temporaryLog, text);
}
