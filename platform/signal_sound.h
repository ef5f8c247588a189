#pragma once

#include <QString>

#include <functional>
#include <memory>

class SoundOutput;

// Plays the signal sound without blocking. A sound still playing is never
// interrupted: a new one asked for meanwhile is not played. A file that does
// not exist gives the default alert sound instead; nothing here raises errors.
class SignalSound {
public:
    virtual ~SignalSound() = default;
    virtual void play(const QString& fileName) = 0;
    // From play() until the sound, or the default alert played instead, has ended.
    virtual bool isPlaying() const = 0;
};

// The desktop's implementation (Qt Multimedia, see AlertSound). A relative file
// name is looked for in the executable's directory; the default alert is built
// in; without any audio output the desktop's bell rings instead.
std::unique_ptr<SignalSound> createSignalSound();

// The same on the given output. When it cannot be made (the sound module is
// missing), the reason goes to stderr and the bell rings for every sound: a
// signal's journals, written after its sound, must not be lost to it.
std::unique_ptr<SignalSound>
createSignalSound(const std::function<std::unique_ptr<SoundOutput>()>& makeOutput);
