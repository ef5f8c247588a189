#pragma once

#include "windows/press_dialog.h"

#include <memory>

class THTTPRIO;

namespace Ui {
class Tfrm_Login;
}

// The sign-in window: checks the login and password with the service, hands
// them to the main window and remembers them in the store.
class Tfrm_Login : public PressDialog {
    Q_OBJECT
public:
    explicit Tfrm_Login(QWidget* parent = nullptr);
    ~Tfrm_Login() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Button1Click();
    void Label3Click();

    std::unique_ptr<Ui::Tfrm_Login> ui;
    THTTPRIO* HTTPRIO1;
};
