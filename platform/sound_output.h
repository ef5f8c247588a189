#pragma once

#include <QObject>
#include <QUrl>

// What actually makes a sound. The choice of what to play and when is kept
// apart from it (AlertSound), so that the choice can be tested without an
// audio device.
class SoundOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoundOutput() override = default;

    // False when the system has no audio output at all.
    virtual bool hasDevice() const = 0;
    // Starts playing a WAV file without waiting for it; finished() or failed() follows.
    virtual void play(const QUrl& source) = 0;
    // The desktop's bell, for when no sound can be played.
    virtual void beep() = 0;

Q_SIGNALS:
    void finished();
    void failed();
};
