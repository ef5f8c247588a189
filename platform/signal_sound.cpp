/*
 * Builds the alert player. An Exception from makeOutput is logged with qWarning and replaced by
 * BellOnly, which reports no device and only rings the bell. Exceptions of other types pass
 * through.
 */
#include "platform/signal_sound.h"

#include "app/errors.h"
#include "platform/alert_sound.h"
#include "platform/sound_output_effect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>

namespace {

// Where no sound can be played at all: every sound is the bell.
class BellOnly final : public SoundOutput {
public:
    bool hasDevice() const override { return false; }
    void play(const QUrl&) override {}
    void beep() override { QApplication::beep(); }
};

} // namespace

std::unique_ptr<SignalSound>
createSignalSound(const std::function<std::unique_ptr<SoundOutput>()>& makeOutput) {
    std::unique_ptr<SoundOutput> output;
    try {
        output = makeOutput();
    } catch (const Exception& e) {
        qWarning().noquote() << e.message();
        output = std::make_unique<BellOnly>();
    }
    // Relative file names resolve against the executable's directory; the default alert comes from
    // the Qt resource.
    return std::make_unique<AlertSound>(std::move(output), QCoreApplication::applicationDirPath(),
                                        QUrl(QStringLiteral("qrc:/sounds/alert.wav")));
}

std::unique_ptr<SignalSound> createSignalSound() {
    return createSignalSound([] { return std::make_unique<EffectSoundOutput>(); });
}
