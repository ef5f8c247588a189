/*
 * Gives each test a private home inside a QTemporaryDir. The constructor saves six environment
 * variables, creates a matching subdirectory for each with owner-only permissions and points the
 * variable at it. The destructor restores the saved values, and the accessors return paths under
 * the same directory.
 */
#include "tests/support/test_environment.h"

#include <QDir>
#include <QtGlobal>

namespace {

constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                      "TEMP", "XDG_RUNTIME_DIR"};
constexpr const char* kSubdirs[] = {"home",        "home/.config", "home/.local/share",
                                    "home/.cache", "tmp",          "run"};

} // namespace

TestEnvironment::TestEnvironment() {
    Q_ASSERT(m_dir.isValid());
    // kVariables and kSubdirs pair by index, so HOME gets home and XDG_RUNTIME_DIR gets run; both
    // must keep the six entries m_saved holds.
    for (int i = 0; i < 6; ++i) {
        m_saved[i] = qgetenv(kVariables[i]);
        const QString dir = path(QString::fromLatin1(kSubdirs[i]));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(kVariables[i], QFile::encodeName(dir));
    }
}

TestEnvironment::~TestEnvironment() {
    for (int i = 0; i < 6; ++i) {
        // qgetenv gives a null array for an unset variable, so a variable absent before is unset
        // again, not set to empty.
        if (m_saved[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], m_saved[i]);
    }
}

QString TestEnvironment::path(const QString& relative) const {
    return m_dir.filePath(relative);
}

QString TestEnvironment::home() const {
    return path(QStringLiteral("home"));
}
QString TestEnvironment::configHome() const {
    return path(QStringLiteral("home/.config"));
}
QString TestEnvironment::dataHome() const {
    return path(QStringLiteral("home/.local/share"));
}
QString TestEnvironment::cacheHome() const {
    return path(QStringLiteral("home/.cache"));
}
QString TestEnvironment::temp() const {
    return path(QStringLiteral("tmp"));
}
