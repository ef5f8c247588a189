#pragma once

#include "platform/signal_sound.h"
#include "platform/sound_output.h"

#include <QString>
#include <QUrl>

#include <memory>

// Decides what the signal sound plays: the chosen file, looked up in the
// given directory when its name is relative; the default alert when the file
// is missing or cannot be played; the bell when not even that can be played.
// A sound asked for while another is still playing is dropped.
class AlertSound : public SignalSound {
public:
    AlertSound(std::unique_ptr<SoundOutput> output, QString directory, QUrl defaultSound);
    ~AlertSound() override;

    void play(const QString& fileName) override;
    bool isPlaying() const override { return m_state != State::Idle; }

    // The file a name stands for, or an empty URL when there is none to play.
    QUrl resolve(const QString& fileName) const;

private:
    enum class State { Idle, PlayingFile, PlayingDefault };

    void failed();

    std::unique_ptr<SoundOutput> m_output;
    QString m_directory;
    QUrl m_defaultSound;
    State m_state = State::Idle;
};
