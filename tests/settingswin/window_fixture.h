#pragma once

#include "app/window_set.h"
#include "settings/settings_store.h"
#include "tests/support/test_environment.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <memory>

// A private home and a fresh set of the five windows for every test function.
class WindowFixture {
public:
    void setUp() {
        m_env = std::make_unique<TestEnvironment>();
        m_windows = std::make_unique<WindowSet>();
    }
    void tearDown() {
        m_windows.reset();
        m_env.reset();
    }
    const TestEnvironment& env() const { return *m_env; }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowSet> m_windows;
};

// A control of a window by its designer name; a missing one is a broken layout.
template <typename T> T* control(const QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control %s", qPrintable(window->objectName()), name);
    return found;
}

// Short reads of the program key, each through its own store object as the
// windows do it.
inline bool storedExists(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ValueExists(name);
}

inline bool storedBool(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ReadBool(name);
}

inline qint32 storedInteger(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ReadInteger(name);
}

inline QString storedString(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ReadString(name);
}
