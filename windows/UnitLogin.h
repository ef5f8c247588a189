#pragma once

#include <QDialog>

class Tfrm_Login : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Login(QWidget* parent = nullptr);
    ~Tfrm_Login() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};
