/*
 * A three-state machine over a SoundOutput. play starts a file or the default alert, and finished
 * returns to Idle. failed falls back from a file to the default, and from the default to the bell.
 * Both connections use m_output as context, so they end with the output.
 */
#include "platform/alert_sound.h"

#include <QDir>
#include <QFileInfo>

AlertSound::AlertSound(std::unique_ptr<SoundOutput> output, QString directory, QUrl defaultSound)
    : m_output(std::move(output))
    , m_directory(std::move(directory))
    , m_defaultSound(std::move(defaultSound)) {
    QObject::connect(m_output.get(), &SoundOutput::finished, m_output.get(),
                     [this] { m_state = State::Idle; });
    QObject::connect(m_output.get(), &SoundOutput::failed, m_output.get(), [this] { failed(); });
}

AlertSound::~AlertSound() = default;

QUrl AlertSound::resolve(const QString& fileName) const {
    if (fileName.isEmpty())
        return {};
    const QFileInfo file(QDir(m_directory), fileName);
    if (!file.isFile())
        return {};
    return QUrl::fromLocalFile(file.absoluteFilePath());
}

void AlertSound::play(const QString& fileName) {
    // Without a device the bell rings and the state stays Idle, so the next request is not
    // dropped.
    if (m_state != State::Idle)
        return;
    if (!m_output->hasDevice()) {
        m_output->beep();
        return;
    }
    const QUrl file = resolve(fileName);
    m_state = file.isEmpty() ? State::PlayingDefault : State::PlayingFile;
    m_output->play(file.isEmpty() ? m_defaultSound : file);
}

void AlertSound::failed() {
    // A file's failure retries once with the default. Any other failure goes idle and beeps.
    if (m_state == State::PlayingFile) {
        m_state = State::PlayingDefault;
        m_output->play(m_defaultSound);
        return;
    }
    m_state = State::Idle;
    m_output->beep();
}
