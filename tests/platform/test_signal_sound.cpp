/*
 * Tests how an alert sound is chosen and played: AlertSound resolves a name against an application
 * directory, falls back to a built-in default and then to a beep, and ignores requests while a
 * sound is still playing. Most cases drive it through FakeSoundOutput, where the test itself emits
 * finished or failed, so each step of that fallback chain is checked without audio hardware. The
 * remaining cases use the real output, through a pulseaudio server with a null sink that the test
 * starts when it can, and skip when no output device is listed. createSignalSound is checked both
 * with a throwing factory and with its own output.
 */
#include "app/errors.h"
#include "platform/alert_sound.h"
#include "platform/signal_sound.h"
#include "platform/sound_output_effect.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fallback source; tests compare played URLs against it directly.
const QUrl kDefaultSound(QStringLiteral("qrc:/sounds/alert.wav"));

// Records what it is asked to play; the test says when a sound ends or fails.
class FakeSoundOutput : public SoundOutput {
public:
    // Setting device to false makes AlertSound skip play and beep at once, as noDeviceGivesBeep
    // checks.
    bool hasDevice() const override { return device; }
    void play(const QUrl& source) override { played.append(source); }
    void beep() override { ++beeps; }

    // Both signals are emitted synchronously, so AlertSound's reaction is visible on the test's
    // very next line.
    void finish() { Q_EMIT finished(); }
    void fail() { Q_EMIT failed(); }

    bool device = true;
    QList<QUrl> played;
    int beeps = 0;
};

// The sample files hold only the four bytes "RIFF": the fake output never reads them, they only
// have to exist for name resolution.
struct Fixture {
    Fixture()
        : output(new FakeSoundOutput)
        , sound(std::unique_ptr<SoundOutput>(output), env.path(QStringLiteral("app")),
                kDefaultSound) {
        QDir().mkpath(env.path(QStringLiteral("app/sounds")));
        QDir().mkpath(env.path(QStringLiteral("elsewhere")));
        for (const char* name : {"app/coin.wav", "app/sounds/ding.wav", "elsewhere/bell.wav"}) {
            QFile file(env.path(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
            file.write("RIFF");
        }
    }
    QUrl file(const char* relative) const {
        return QUrl::fromLocalFile(env.path(QString::fromLatin1(relative)));
    }

    // env is declared before sound so that it is constructed first: the AlertSound initializer
    // already calls env.path.
    TestEnvironment env;
    FakeSoundOutput* output;
    AlertSound sound;
};

// A sound server of the test's own with a null sink: the real output is
// exercised on any machine that has PulseAudio installed, and nothing sounds
// through the speakers of the machine running the tests.
class PrivateSoundServer {
public:
    // Does nothing when pulseaudio is not found, the temporary directory failed or PULSE_SERVER is
    // already set; the tests then use whatever sound setup the machine has.
    PrivateSoundServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || !m_dir.isValid() || qEnvironmentVariableIsSet("PULSE_SERVER"))
            return;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and XDG_RUNTIME_DIR point into the temporary directory so the server keeps its
        // files there.
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -n skips the default configuration, so only the null sink and the anonymous native
        // socket inside the temporary directory are loaded.
        m_server.start(
            program,
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-level=0"), QStringLiteral("-L"),
             QStringLiteral("module-null-sink"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        // Waits up to 30 s for the socket file or for the process to exit; PULSE_SERVER is set
        // only if the server is still running, so a server that died leaves the environment
        // untouched.
        const bool up = QTest::qWaitFor(
            [&] { return QFileInfo::exists(socket) || m_server.state() == QProcess::NotRunning; },
            30000);
        if (up && m_server.state() == QProcess::Running)
            qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    }
    ~PrivateSoundServer() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(30000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

// Gives a real WAV under a name with a space; the path is returned whether or not the copy
// succeeded.
QString copyOfDefaultSound(const TestEnvironment& env) {
    const QString path = env.path(QStringLiteral("alert copy.wav"));
    QFile::copy(QStringLiteral(":/sounds/alert.wav"), path);
    return path;
}

} // namespace

class TestSignalSound : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void choosesFile_data();
    void choosesFile();
    void soundStillPlayingIsNotInterrupted();
    void unplayableFileGivesDefault();
    void unplayableDefaultGivesBeep();
    void noDeviceGivesBeep();
    void defaultSoundBuiltIn();
    void missingSoundModuleRingsTheBell();
    void effectOutputReportsEndAndFailure();
    void realDevicePlays_data();
    void realDevicePlays();

private:
    std::unique_ptr<PrivateSoundServer> m_soundServer;
};

void TestSignalSound::initTestCase() {
    m_soundServer = std::make_unique<PrivateSoundServer>();
}

void TestSignalSound::cleanupTestCase() {
    m_soundServer.reset();
}

void TestSignalSound::choosesFile_data() {
    QTest::addColumn<QString>("name");
    // "@" stands for the test's home directory, which is only known in choosesFile, where it is
    // substituted.
    QTest::addColumn<QString>("expected"); // relative to the test's home, or "default"
    QTest::newRow("relative name, executable's directory") << "coin.wav"
                                                           << "app/coin.wav";
    QTest::newRow("relative path") << "sounds/ding.wav"
                                   << "app/sounds/ding.wav";
    QTest::newRow("absolute path") << "@/elsewhere/bell.wav"
                                   << "elsewhere/bell.wav";
    QTest::newRow("missing file") << "nothing.wav"
                                  << "default";
    QTest::newRow("missing absolute path") << "@/elsewhere/none.wav"
                                           << "default";
    // bell.wav exists only in elsewhere, which choosesFile makes the working directory, so falling
    // back to the default shows names are not looked up relative to it.
    QTest::newRow("not relative to the working directory") << "bell.wav"
                                                           << "default";
    QTest::newRow("directory") << "sounds"
                               << "default";
    QTest::newRow("empty name") << ""
                                << "default";
}

void TestSignalSound::choosesFile() {
    QFETCH(QString, name);
    QFETCH(QString, expected);

    Fixture f;
    // Restores the working directory on every exit, including an early return from a failed
    // QVERIFY.
    const auto restore = qScopeGuard([cwd = QDir::currentPath()] { QDir::setCurrent(cwd); });
    QVERIFY(QDir::setCurrent(f.env.path(QStringLiteral("elsewhere"))));
    name.replace(QLatin1Char('@'), f.env.path(QString()));
    f.sound.play(name);

    // For example, "sounds/ding.wav" becomes the file URL of env's app/sounds/ding.wav, while
    // "default" means kDefaultSound.
    const QUrl source = expected == QStringLiteral("default")
                            ? kDefaultSound
                            : f.file(expected.toLatin1().constData());
    QCOMPARE(f.output->played, QList<QUrl>{source});
    QVERIFY(f.sound.isPlaying());
    QCOMPARE(f.output->beeps, 0);
}

void TestSignalSound::soundStillPlayingIsNotInterrupted() {
    Fixture f;
    // Only the first request reaches the output; the two made while it plays are dropped, not
    // queued, so after finish played holds just the one later ding.
    f.sound.play(QStringLiteral("coin.wav"));
    f.sound.play(QStringLiteral("sounds/ding.wav"));
    f.sound.play(QStringLiteral("nothing.wav"));
    QCOMPARE(f.output->played, QList<QUrl>{f.file("app/coin.wav")});
    QVERIFY(f.sound.isPlaying());

    f.output->finish();
    QVERIFY(!f.sound.isPlaying());
    f.sound.play(QStringLiteral("sounds/ding.wav"));
    QCOMPARE(f.output->played,
             QList<QUrl>({f.file("app/coin.wav"), f.file("app/sounds/ding.wav")}));
}

void TestSignalSound::unplayableFileGivesDefault() {
    Fixture f;
    f.sound.play(QStringLiteral("coin.wav"));
    // A failed file is replaced by the default at once, and AlertSound still counts as playing.
    f.output->fail();
    QCOMPARE(f.output->played, QList<QUrl>({f.file("app/coin.wav"), kDefaultSound}));
    QVERIFY(f.sound.isPlaying());

    // The default sound is still playing: nothing else starts meanwhile.
    f.sound.play(QStringLiteral("coin.wav"));
    QCOMPARE(f.output->played.size(), 2);
    f.output->finish();
    QVERIFY(!f.sound.isPlaying());
    QCOMPARE(f.output->beeps, 0);
}

void TestSignalSound::unplayableDefaultGivesBeep() {
    Fixture f;
    // nothing.wav is missing, so the default is played first; when that fails too, one beep
    // follows and playing ends.
    f.sound.play(QStringLiteral("nothing.wav"));
    f.output->fail();
    QCOMPARE(f.output->played, QList<QUrl>{kDefaultSound});
    QCOMPARE(f.output->beeps, 1);
    QVERIFY(!f.sound.isPlaying());

    // A beep leaves AlertSound ready, so the next request plays a file again.
    f.sound.play(QStringLiteral("coin.wav"));
    QCOMPARE(f.output->played.last(), f.file("app/coin.wav"));
}

void TestSignalSound::noDeviceGivesBeep() {
    Fixture f;
    f.output->device = false;
    f.sound.play(QStringLiteral("coin.wav"));
    QCOMPARE(f.output->played, QList<QUrl>());
    QCOMPARE(f.output->beeps, 1);
    QVERIFY(!f.sound.isPlaying());
}

void TestSignalSound::defaultSoundBuiltIn() {
    // mid(3) drops the "qrc" scheme, leaving the resource path that QFile opens.
    QFile file(kDefaultSound.toString().mid(3)); // ":/sounds/alert.wav"
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A WAV header starts with "RIFF", a four-byte size, then "WAVE", twelve bytes in all.
    const QByteArray header = file.read(12);
    QVERIFY(header.startsWith("RIFF"));
    QVERIFY(header.endsWith("WAVE"));
}

// A program installed without its sound module still gets through a signal:
// the bell instead of the sound, and the reason on stderr, never an error that
// would end the tick before the journals are written.
void TestSignalSound::missingSoundModuleRingsTheBell() {
    const QString reason = QStringLiteral(
        "Cannot load the program's module libhalvecor_sound.so (/nowhere): No such file");
    // The warning text is exactly the exception's message, which createSignalSound reports instead
    // of letting it escape.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(reason));
    int attempts = 0;
    const std::unique_ptr<SignalSound> sound =
        createSignalSound([&]() -> std::unique_ptr<SoundOutput> {
            ++attempts;
            throw Exception(reason);
        });
    sound->play(QStringLiteral("coin_dropped_on_wooden_floor.wav"));
    QVERIFY(!sound->isPlaying());
    sound->play(QStringLiteral("coin_dropped_on_wooden_floor.wav"));
    // The factory runs once over two plays: after it fails, later plays do not try to load the
    // module again.
    QCOMPARE(attempts, 1);
}

// The real output: the built-in alert decodes and plays to its end; a file
// that is no WAV is reported as a failure.
void TestSignalSound::effectOutputReportsEndAndFailure() {
    if (QMediaDevices::audioOutputs().isEmpty())
        QSKIP("no audio output device");
    TestEnvironment env;
    EffectSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    QSignalSpy failed(&output, &SoundOutput::failed);

    output.play(kDefaultSound);
    // A 20 s timeout leaves room for a slow audio backend to decode and play the whole alert.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(failed.size(), 0);

    const QString bogus = env.path(QStringLiteral("not a sound.wav"));
    QFile file(bogus);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("This is text, not a RIFF file.\n");
    file.close();
    output.play(QUrl::fromLocalFile(bogus));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    // A failure does not also emit finished: the count stays at one.
    QCOMPARE(finished.size(), 1);

    // After a failure the same output still plays a good file, here read from disk rather than
    // from resources.
    output.play(QUrl::fromLocalFile(copyOfDefaultSound(env)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QCOMPARE(failed.size(), 1);
}

void TestSignalSound::realDevicePlays_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("WAV file") << "alert copy.wav";
    QTest::newRow("missing file") << "missing.wav";
    QTest::newRow("not a WAV") << "not a sound.wav";
}

// Whatever the file, a sound starts and comes to an end, and the next one can play.
void TestSignalSound::realDevicePlays() {
    QFETCH(QString, name);
    if (QMediaDevices::audioOutputs().isEmpty())
        QSKIP("no audio output device");
    TestEnvironment env;
    // missing.wav is deliberately never created, so all three rows of realDevicePlays_data are
    // covered.
    copyOfDefaultSound(env);
    QFile text(env.path(QStringLiteral("not a sound.wav")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("This is text, not a RIFF file.\n");
    text.close();

    const std::unique_ptr<SignalSound> sound = createSignalSound();
    // Two rounds check that, whatever happened to the first sound, playing ends and the next
    // request starts again.
    for (int round = 0; round < 2; ++round) {
        sound->play(env.path(name));
        // Even a missing or undecodable file counts as playing right away, since the default sound
        // or a beep takes its place.
        QVERIFY(sound->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!sound->isPlaying(), 20000);
    }
}

QTEST_MAIN(TestSignalSound)
#include "test_signal_sound.moc"
