#include "windows/UnitMain.h"

#include "app/messages.h"
#include "app/window_frame.h"
#include "app/window_set.h"
#include "windows/UnitLogin.h"
#include "windows/poll_timer.h"

#include <QShowEvent>

Tfrm_Main::Tfrm_Main(QWidget* parent)
    : QWidget(parent)
    , Timer(new PollTimer(this)) {
    setObjectName(QStringLiteral("frm_Main"));
    applyWindowFrame(this, QString::fromLatin1(kApplicationTitle), QSize(463, 350),
                     Placement::DesktopCentre);
}

Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (visible && m_closeAfterShow) {
        m_closeAfterShow = false;
        close();
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }
}

void Tfrm_Main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void Tfrm_Main::FormShow() {
    FLogin.clear();
    FPassword.clear();
    frm_Login->exec();
    if (FLogin.isEmpty() || FPassword.isEmpty()) {
        m_closeAfterShow = true;
        setAttribute(Qt::WA_DontShowOnScreen, true);
        return;
    }
}
