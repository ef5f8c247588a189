/*
 * Owns the five program-wide windows: the constructor creates them in order and sets each global
 * pointer, the destructor deletes them in reverse and nulls the pointers.
 */
#include "app/window_set.h"

#include "windows/UnitIntro.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"
#include "windows/UnitRegistration.h"
#include "windows/UnitSettings.h"

Tfrm_Main* frm_Main = nullptr;
Tfrm_Settings* frm_Settings = nullptr;
Tfrm_Login* frm_Login = nullptr;
Tfrm_Intro* frm_Intro = nullptr;
Tfrm_Registration* frm_Registration = nullptr;

namespace {

template <typename Window> void destroy(Window*& instance) {
    delete instance;
    instance = nullptr;
}

} // namespace

template <typename Window> void WindowSet::create(Window*& instance) {
    instance = new Window;
    m_windows.append(instance);
}

WindowSet::WindowSet() {
    try {
        create(frm_Main);
        create(frm_Settings);
        create(frm_Login);
        create(frm_Intro);
        create(frm_Registration);
    } catch (...) {
        destroyAll();
        throw;
    }
}

WindowSet::~WindowSet() {
    destroyAll();
}

// Reverse order of creation.
void WindowSet::destroyAll() {
    // Emptied first, so the list never holds a deleted window.
    m_windows.clear();
    destroy(frm_Registration);
    destroy(frm_Intro);
    destroy(frm_Login);
    destroy(frm_Settings);
    destroy(frm_Main);
}
