#include "windows/UnitLogin.h"

#include "app/messages.h"
#include "app/window_frame.h"
#include "app/window_set.h"
#include "windows/UnitIntro.h"

#include <QShowEvent>

Tfrm_Login::Tfrm_Login(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frm_Login"));
    applyWindowFrame(this, QStringLiteral("Вход"), QSize(315, 144), Placement::DesktopCentre);
}

Tfrm_Login::~Tfrm_Login() = default;

void Tfrm_Login::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void Tfrm_Login::FormShow() {
    frm_Intro->exec();
}
