#pragma once

#include <QString>
#include <QWidget>

class PollTimer;

// The main window and signal monitor.
class Tfrm_Main : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // Credentials, set by the sign-in window after the service accepted them.
    QString FLogin;
    QString FPassword;

    // Running copies of the stored settings; the settings window writes them.
    qint32 FLastId = 0;
    bool FShowTray = false;
    bool FShowWindow = false;
    bool FSound = true;
    QString FSoundPath = QStringLiteral("coin_dropped_on_wooden_floor.wav");
    bool FLog = false;
    QString FLogPath;
    bool FNoRecent = false;

    // The polling timer: disabled, 30000 ms after construction.
    PollTimer* Timer = nullptr;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    // Set when the first showing ends the program (sign-in cancelled): the
    // window is then closed as soon as the show returns, without being mapped.
    bool m_closeAfterShow = false;
};
