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

template <typename Window>
void destroy(Window*& window)
{
    delete window;
    window = nullptr;
}

} // namespace

WindowSet::WindowSet()
{
    try {
        frm_Main = new Tfrm_Main;
        frm_Settings = new Tfrm_Settings;
        frm_Login = new Tfrm_Login;
        frm_Intro = new Tfrm_Intro;
        frm_Registration = new Tfrm_Registration;
    } catch (...) {
        this->~WindowSet();
        throw;
    }
}

WindowSet::~WindowSet()
{
    destroy(frm_Registration);
    destroy(frm_Intro);
    destroy(frm_Login);
    destroy(frm_Settings);
    destroy(frm_Main);
}
