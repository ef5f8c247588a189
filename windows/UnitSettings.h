#pragma once

#include <QDialog>

class Tfrm_Settings : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Settings(QWidget* parent = nullptr);
    ~Tfrm_Settings() override;
};
