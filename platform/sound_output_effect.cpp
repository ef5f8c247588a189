#include "platform/sound_output_effect.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>

EffectSoundOutput::EffectSoundOutput(QObject* parent)
    : SoundOutput(parent) {
    connect(&m_effect, &QSoundEffect::statusChanged, this, &EffectSoundOutput::statusChanged);
    connect(&m_effect, &QSoundEffect::playingChanged, this, &EffectSoundOutput::playingChanged);
}

bool EffectSoundOutput::hasDevice() const {
    return !QMediaDevices::audioOutputs().isEmpty();
}

void EffectSoundOutput::play(const QUrl& source) {
    m_active = true;
    // Loaded afresh each time: the file may have changed since, or have been
    // unreadable before.
    m_effect.setSource(QUrl());
    m_effect.setSource(source);
    m_effect.play();
}

void EffectSoundOutput::beep() {
    QApplication::beep();
}

void EffectSoundOutput::statusChanged() {
    // A source that cannot be decoded leaves the effect claiming to play.
    // Reported later: whoever hears of it may start another sound, which must
    // not happen inside the effect's own notification.
    if (m_active && m_effect.status() == QSoundEffect::Error) {
        m_active = false;
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT failed(); }, Qt::QueuedConnection);
    }
}

void EffectSoundOutput::playingChanged() {
    if (m_active && !m_effect.isPlaying() && m_effect.status() != QSoundEffect::Error) {
        m_active = false;
        Q_EMIT finished();
    }
}
