// Every file the program rewrites, against a real filesystem that is full:
// the write fails with the system's reason and the old file stays whole.
//
// The test mounts small tmpfs filesystems. It does so in a mount namespace
// of its own (made in main() while the process has one thread), so no other
// process sees the mounts: as root directly, otherwise inside a user
// namespace where that is allowed.

#include "app/errors.h"
#include "settings/settings_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_environment.h"
#include "windows/signal_journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Why no filesystem can be mounted here; empty when the namespace is ready.
QString g_cannotMount;

bool writeFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

QString enterPrivateMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no user namespace: %1")
                .arg(QString::fromLocal8Bit(strerror(errno)));
        // Ourselves, mapped to ourselves: files keep showing our own ids.
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map",
                       QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !writeFile("/proc/self/gid_map",
                       QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            return QStringLiteral("cannot map the user namespace's ids");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return QStringLiteral("no mount namespace: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot make the mounts private: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    return {};
}

// A small tmpfs over the test environment's directory, with the environment's
// folders made again on it.
class SmallDisk {
public:
    SmallDisk(const TestEnvironment& env, qint64 bytes)
        : m_root(env.path(QString())) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_root).constData(), "tmpfs", 0,
                            options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(strerror(errno));
        for (const QString& dir : {env.configHome(), env.dataHome(), env.cacheHome(), env.temp(),
                                   env.path(QStringLiteral("run"))})
            QDir().mkpath(dir);
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& error() const { return m_error; }

    // Writes a file until the filesystem has no block left.
    bool fill() const {
        const QByteArray path = QFile::encodeName(m_root + QStringLiteral("/filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        int error = 0;
        for (;;) {
            if (::write(fd, block.constData(), size_t(block.size())) < 0) {
                error = errno;
                break;
            }
        }
        // Any byte that still fits goes in too.
        while (::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
        return error == ENOSPC;
    }

private:
    QString m_root;
    bool m_mounted = false;
    QString m_error;
};

// Every file in a folder and below it, with sizes, to see that nothing was
// left behind or taken away. (A folder made on the way, such as the key
// file's, loses nothing.)
QStringList filesIn(const QString& root) {
    QStringList entries;
    const QDir dir(root);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : filesIn(info.filePath()))
                entries << info.fileName() + QLatin1Char('/') + inner;
        } else {
            entries << info.fileName() + QLatin1Char(':') + QString::number(info.size());
        }
    }
    return entries;
}

QByteArray journalOf(qsizetype size) {
    QByteArray bytes;
    for (int line = 0; bytes.size() < size; ++line)
        bytes += QByteArray("\xD1\xE8\xE3\xED\xE0\xEB ") + QByteArray::number(line) + "\r\n";
    return bytes;
}

// The message of the error the step throws, or nothing.
std::optional<QString> errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Exception& e) {
        return e.message();
    }
    return std::nullopt;
}

void writeProgramValue(const std::function<void(SettingsStore&)>& write) {
    SettingsStore store;
    store.OpenKey(kProgramKey, true);
    write(store);
}

void writeAutostart(const QString& program) {
    SettingsStore store;
    store.OpenKey(kAutostartKey, true);
    store.WriteString(QStringLiteral("Halvecor"), program);
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writeFails_data();
    void writeFails();
};

void TestFullDisk::initTestCase() {
    // Only where the system forbids every way of mounting; the README test
    // command runs as root, where this never happens.
    if (!g_cannotMount.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small filesystem here (%1); run as root")
                             .arg(g_cannotMount)));
}

void TestFullDisk::writeFails_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<qint64>("oldSize"); // of the journal, where there is one

    QTest::newRow("settings value") << "settings" << qint64(0);
    QTest::newRow("key file") << "key" << qint64(0);
    QTest::newRow("autostart entry") << "autostart" << qint64(0);
    // A small journal fits the write buffer: only the final flush fails.
    QTest::newRow("user journal, small") << "journal" << qint64(1940);
    QTest::newRow("user journal, large") << "journal" << qint64(96 * 1024);
    QTest::newRow("message log, small") << "log" << qint64(1940);
    QTest::newRow("message log, large") << "log" << qint64(96 * 1024);
}

void TestFullDisk::writeFails() {
    QFETCH(QString, writer);
    QFETCH(qint64, oldSize);

    TestEnvironment env;
    const SmallDisk disk(env, 512 * 1024);
    QVERIFY2(disk.mounted(), qPrintable(disk.error()));

    // What is on the disk before it fills up, and the step that then fails.
    const QString settings = env.configHome() + QStringLiteral("/Halvecor/settings.json");
    writeProgramValue([](SettingsStore& store) {
        store.WriteInteger(QStringLiteral("Interval"), 45000);
        store.WriteString(QStringLiteral("Login"), QStringLiteral("demo"));
        store.WriteString(QStringLiteral("LogPath"), QStringLiteral("/home/demo/journal.txt"));
    });
    std::function<void()> step;
    QString expected;
    QString kept; // the file whose bytes must stay
    if (writer == QLatin1String("settings")) {
        kept = settings;
        step = [] {
            writeProgramValue([](SettingsStore& store) {
                store.WriteString(QStringLiteral("Login"), QStringLiteral("someone-else"));
            });
        };
        expected = QStringLiteral("Failed to set data for 'Login'. No space left on device");
    } else if (writer == QLatin1String("key")) {
        kept = settings;
        step = [] {
            writeProgramValue([](SettingsStore& store) {
                store.WriteProtectedString(QStringLiteral("Password"), QStringLiteral("secret"));
            });
        };
        expected = QStringLiteral("Failed to set data for 'Password'. No space left on device");
    } else if (writer == QLatin1String("autostart")) {
        writeAutostart(QStringLiteral("/opt/old/halvecor"));
        kept = env.configHome() + QStringLiteral("/autostart/Halvecor.desktop");
        step = [] { writeAutostart(QStringLiteral("/opt/new place/halvecor")); };
        expected = QStringLiteral("Failed to set data for 'Halvecor'. No space left on device");
    } else {
        kept = writer == QLatin1String("log") ? temporaryLogPath()
                                              : env.home() + QStringLiteral("/journal.txt");
        QCOMPARE(QFileInfo(kept).absolutePath(),
                 writer == QLatin1String("log") ? env.temp() : env.home());
        QVERIFY(writeAll(kept, journalOf(oldSize)));
        step = [kept] { prependToJournal(kept, QStringLiteral("EURUSD: ПОКУПКА по 1.0860")); };
        expected = QStringLiteral("Cannot write file \"%1\". No space left on device").arg(kept);
    }
    const QByteArray before = readAll(kept);
    QVERIFY(!before.isEmpty());

    QVERIFY2(disk.fill(), "the filesystem did not fill up");
    const QStringList filesBefore = filesIn(env.path(QString()));

    const std::optional<QString> message = errorOf(step);
    QVERIFY2(message, "the write reported no error");
    QCOMPARE(*message, expected);
    QCOMPARE(readAll(kept), before);
    QCOMPARE(filesIn(env.path(QString())), filesBefore);

    // The values are all still there for the next run.
    SettingsStore store;
    QVERIFY(store.OpenKey(kProgramKey, true));
    QCOMPARE(store.ReadInteger(QStringLiteral("Interval")), 45000);
    QCOMPARE(store.ReadString(QStringLiteral("Login")), QStringLiteral("demo"));
}

int main(int argc, char** argv) {
    g_cannotMount = enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_full_disk.moc"
