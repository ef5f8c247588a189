#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QKeyEvent;
class QShowEvent;

namespace Ui {
class Tfrm_Intro;
}

// The welcome window: four help pages from beside the executable, the way on
// to registration, to sign-in or to the web site, and the choice not to be
// shown again.
class Tfrm_Intro : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Intro(QWidget* parent = nullptr);
    ~Tfrm_Intro() override;

    // Where the help pages are looked for: the executable's directory unless
    // set otherwise (tests point it at pages of their own).
    QString pageDirectory() const;
    void setPageDirectory(const QString& directory);

    // Every closing, whatever closes the window, passes here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void LinkLabel1LinkClick();
    void LinkLabel2LinkClick();
    void LinkLabel3LinkClick();
    void LinkLabel4LinkClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // Replaces the text box's content with the page; on failure the box keeps
    // what it showed.
    void showPage(const QString& fileName);

    std::unique_ptr<Ui::Tfrm_Intro> ui;
    QString m_pageDirectory;
};
