// The sound module: QSoundEffect behind SoundPlayer (sound_player.h). Built
// as libhalvecor_sound.so, loaded at the program's first sound.

#include "platform/sound_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>

namespace halvecor {

namespace {

class EffectSoundPlayer final : public QObject, public SoundPlayer {
public:
    EffectSoundPlayer(std::function<void()> finished, std::function<void()> failed)
        : m_finished(std::move(finished))
        , m_failed(std::move(failed)) {
        connect(&m_effect, &QSoundEffect::statusChanged, this, &EffectSoundPlayer::statusChanged);
        connect(&m_effect, &QSoundEffect::playingChanged, this, &EffectSoundPlayer::playingChanged);
    }

    bool hasDevice() const override { return !QMediaDevices::audioOutputs().isEmpty(); }

    void play(const QUrl& source) override {
        m_active = true;
        // Loaded afresh each time: the file may have changed since, or have
        // been unreadable before.
        m_effect.setSource(QUrl());
        m_effect.setSource(source);
        m_effect.play();
    }

private:
    void statusChanged() {
        // A source that cannot be decoded leaves the effect claiming to play.
        // Reported later: whoever hears of it may start another sound, which
        // must not happen inside the effect's own notification.
        if (m_active && m_effect.status() == QSoundEffect::Error) {
            m_active = false;
            QMetaObject::invokeMethod(
                this, [this] { m_failed(); }, Qt::QueuedConnection);
        }
    }

    void playingChanged() {
        if (m_active && !m_effect.isPlaying() && m_effect.status() != QSoundEffect::Error) {
            m_active = false;
            m_finished();
        }
    }

    std::function<void()> m_finished;
    std::function<void()> m_failed;
    QSoundEffect m_effect;
    bool m_active = false;
};

} // namespace

} // namespace halvecor

extern "C" halvecor::SoundPlayer* halvecor_make_sound_player(std::function<void()> finished,
                                                             std::function<void()> failed) {
    return new halvecor::EffectSoundPlayer(std::move(finished), std::move(failed));
}
