#pragma once

#include <QUrl>

#include <functional>

namespace halvecor {

// The sound back end behind EffectSoundOutput, in the module halvecor_sound
// (Qt Multimedia and the sound server's client), loaded at the first sound.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // False when the system has no audio output at all.
    virtual bool hasDevice() const = 0;
    // Starts playing a WAV file without waiting for it; the player's
    // `finished` or `failed` follows, never from inside this call.
    virtual void play(const QUrl& source) = 0;
};

// The module's one entry point: a player that reports through the two
// callbacks, on the thread that made it.
using MakeSoundPlayer = SoundPlayer* (*)(std::function<void()> finished,
                                         std::function<void()> failed);
inline constexpr const char* kSoundModule = "halvecor_sound";
inline constexpr const char* kMakeSoundPlayer = "halvecor_make_sound_player";

} // namespace halvecor
