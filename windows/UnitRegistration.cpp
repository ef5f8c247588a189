#include "windows/UnitRegistration.h"

#include "app/window_frame.h"

Tfrm_Registration::Tfrm_Registration(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frm_Registration"));
    applyWindowFrame(this, QStringLiteral("Регистрация"), QSize(458, 273),
                     Placement::SystemDefault);
}

Tfrm_Registration::~Tfrm_Registration() = default;
