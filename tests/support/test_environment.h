#pragma once

#include <QString>
#include <QTemporaryDir>

// A private home for one test: HOME, the XDG directories and TEMP all point
// into a temporary directory that is removed afterwards, so no test touches
// the real user's settings or another test's files.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString home() const;
    QString configHome() const; // XDG_CONFIG_HOME
    QString dataHome() const;   // XDG_DATA_HOME
    QString cacheHome() const;  // XDG_CACHE_HOME
    QString temp() const;       // TEMP
    QString path(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[6];
};
