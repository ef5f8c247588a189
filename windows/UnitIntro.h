#pragma once

#include <QDialog>

class Tfrm_Intro : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Intro(QWidget* parent = nullptr);
    ~Tfrm_Intro() override;
};
