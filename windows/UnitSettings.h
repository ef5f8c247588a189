#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QFileDialog;
class QKeyEvent;
class QShowEvent;

namespace Ui {
class Tfrm_Settings;
}

// The settings window. Each showing fills it from the running main window and
// the store; OK stores everything, writes or removes the autostart entry and
// applies the new values to the running main window at once.
class Tfrm_Settings : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Settings(QWidget* parent = nullptr);
    ~Tfrm_Settings() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void Button1Click();
    void CheckBox7Click();
    void CheckBox8Click();
    void Button3Click();
    void Button4Click();
    QFileDialog* openDialog();
    QFileDialog* saveDialog();

    std::unique_ptr<Ui::Tfrm_Settings> ui;
    // Made at first use (openDialog(), saveDialog()).
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    // The last file confirmed in each dialog, offered again at its next use.
    QString m_soundFileName;
    QString m_logFileName;
};
