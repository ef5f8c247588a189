#include "platform/signal_sound.h"

#include "platform/alert_sound.h"
#include "platform/sound_output_effect.h"

#include <QCoreApplication>

std::unique_ptr<SignalSound> createSignalSound() {
    return std::make_unique<AlertSound>(std::make_unique<EffectSoundOutput>(),
                                        QCoreApplication::applicationDirPath(),
                                        QUrl(QStringLiteral("qrc:/sounds/alert.wav")));
}
