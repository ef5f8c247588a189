#pragma once

#include "windows/press_dialog.h"

#include <memory>

class THTTPRIO;

namespace Ui {
class Tfrm_Registration;
}

// The registration window: opens a new account with the service.
class Tfrm_Registration : public PressDialog {
    Q_OBJECT
public:
    explicit Tfrm_Registration(QWidget* parent = nullptr);
    ~Tfrm_Registration() override;

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tfrm_Registration> ui;
    THTTPRIO* HTTPRIO1;
};
