#pragma once

#include <QString>

#include <memory>

// Plays the signal sound without blocking. A sound still playing is never
// interrupted: a new one asked for meanwhile is not played. A file that does
// not exist gives the default alert sound instead; nothing here raises errors.
class SignalSound {
public:
    virtual ~SignalSound() = default;
    virtual void play(const QString& fileName) = 0;
    virtual bool isPlaying() const = 0;
};

// The desktop's implementation (Qt Multimedia). A relative file name is looked
// for in the executable's directory.
std::unique_ptr<SignalSound> createSignalSound();
