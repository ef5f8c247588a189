#pragma once

#include "platform/sound_output.h"

#include <QSoundEffect>

// Sound output through Qt Multimedia.
class EffectSoundOutput : public SoundOutput {
    Q_OBJECT
public:
    explicit EffectSoundOutput(QObject* parent = nullptr);

    bool hasDevice() const override;
    void play(const QUrl& source) override;
    void beep() override;

private:
    void statusChanged();
    void playingChanged();

    QSoundEffect m_effect;
    bool m_active = false;
};
