#pragma once

#include <QList>

class QWidget;

class Tfrm_Main;
class Tfrm_Settings;
class Tfrm_Login;
class Tfrm_Intro;
class Tfrm_Registration;

// The five windows, one instance each for the whole run, reached program-wide
// through these pointers. They are set as the windows are created and stay
// valid until the window set is destroyed.
extern Tfrm_Main* frm_Main;
extern Tfrm_Settings* frm_Settings;
extern Tfrm_Login* frm_Login;
extern Tfrm_Intro* frm_Intro;
extern Tfrm_Registration* frm_Registration;

// Creates the windows hidden, in order: main, settings, sign-in, intro,
// registration; destroys them in the reverse order.
class WindowSet {
public:
    WindowSet();
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    // The windows in creation order.
    const QList<QWidget*>& windows() const { return m_windows; }

private:
    template <typename Window> void create(Window*& instance);
    void destroyAll();

    QList<QWidget*> m_windows;
};
