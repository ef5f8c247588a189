#pragma once

#include <QDialog>

class Tfrm_Registration : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Registration(QWidget* parent = nullptr);
    ~Tfrm_Registration() override;
};
