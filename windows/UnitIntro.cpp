#include "windows/UnitIntro.h"

#include "app/window_frame.h"

Tfrm_Intro::Tfrm_Intro(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frm_Intro"));
    applyWindowFrame(this, QStringLiteral("Знакомство"), QSize(634, 391), Placement::SystemDefault);
}

Tfrm_Intro::~Tfrm_Intro() = default;
