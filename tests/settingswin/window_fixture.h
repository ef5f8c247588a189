#pragma once

#include "app/window_set.h"
#include "tests/support/store_helpers.h"
#include "tests/support/test_environment.h"
#include "tests/support/widgets.h"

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
