#pragma once

#include "platform/sound_output.h"

#include <memory>

namespace halvecor {
class SoundPlayer;
}

// Sound output through Qt Multimedia, whose libraries and sound server client
// are loaded with the first output made (sound_player.h); a program whose
// module is missing gets an Exception saying so.
class EffectSoundOutput : public SoundOutput {
    Q_OBJECT
public:
    explicit EffectSoundOutput(QObject* parent = nullptr);
    ~EffectSoundOutput() override;

    bool hasDevice() const override;
    void play(const QUrl& source) override;
    void beep() override;

private:
    std::unique_ptr<halvecor::SoundPlayer> m_player;
};
