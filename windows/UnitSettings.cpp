#include "windows/UnitSettings.h"

#include "app/window_frame.h"

Tfrm_Settings::Tfrm_Settings(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frm_Settings"));
    applyWindowFrame(this, QStringLiteral("Настройки"), QSize(396, 319), Placement::SystemDefault);
}

Tfrm_Settings::~Tfrm_Settings() = default;
