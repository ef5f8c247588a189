/*
 * Plays sounds through a player made by the sound module's entry point, whose two callbacks
 * re-emit finished() and failed(); beep() rings the application bell without the module.
 */
#include "platform/sound_output_effect.h"

#include "platform/module_loader.h"
#include "platform/sound_player.h"

#include <QApplication>

namespace {

halvecor::MakeSoundPlayer playerMaker() {
    // Looked up once per process; every later output reuses the same function.
    static const auto make = reinterpret_cast<halvecor::MakeSoundPlayer>(
        halvecor::moduleFunction(halvecor::kSoundModule, halvecor::kMakeSoundPlayer));
    return make;
}

} // namespace

EffectSoundOutput::EffectSoundOutput(QObject* parent)
    : SoundOutput(parent)
    , m_player(playerMaker()([this] { Q_EMIT finished(); }, [this] { Q_EMIT failed(); })) {}

EffectSoundOutput::~EffectSoundOutput() = default;

bool EffectSoundOutput::hasDevice() const {
    return m_player->hasDevice();
}

void EffectSoundOutput::play(const QUrl& source) {
    m_player->play(source);
}

void EffectSoundOutput::beep() {
    QApplication::beep();
}
