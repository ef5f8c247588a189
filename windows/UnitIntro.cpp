/*
 * Sets up the welcome dialog. It styles four labels as links and routes every link and button
 * signal through guarded. On each show the program itself starts, it redraws the picture at the
 * screen's scale, moves focus to Button1 and loads the first help page. Link clicks load RTF pages
 * from pageDirectory into the text box. Button1 runs registration modally and then closes the
 * dialog. Whatever closes the window passes through done, which stores the checkbox in the
 * settings. Esc and Enter never reach the dialog's default handling.
 */
#include "windows/UnitIntro.h"

#include "ui_UnitIntro.h"

#include "app/application_font.h"
#include "app/messages.h"
#include "app/service_host.h"
#include "app/startup_trace.h"
#include "app/window_frame.h"
#include "app/window_set.h"
#include "platform/url_opener.h"
#include "resources/pictures.h"
#include "rtf_reader/rtf_reader.h"
#include "settings/settings_store.h"
#include "windows/UnitRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QShowEvent>

namespace {

// Blue, bold, underlined and a hand over it, like a link on a web page.
void styleAsLink(QLabel* label) {
    QFont font = tahoma(12);
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Link, QColor(0, 0, 255));
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    // This replaces all interaction flags: the text cannot be selected, and only the mouse can
    // follow the links.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
}

} // namespace

Tfrm_Intro::Tfrm_Intro(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Tfrm_Intro>()) {
    ui->setupUi(this);
    // Set after setupUi, so this name replaces the one the form gave.
    setObjectName(QStringLiteral("frm_Intro"));
    applyWindowFrame(this, QStringLiteral("Знакомство"), QSize(634, 391), Placement::SystemDefault);

    for (QLabel* link : {ui->LinkLabel1, ui->LinkLabel3, ui->LinkLabel4, ui->LinkLabel2})
        styleAsLink(link);
    ui->RichEdit1->setFont(tahoma(11));

    // The links pass their target, which the handlers do not need.
    connect(ui->LinkLabel1, &QLabel::linkActivated, this,
            [this] { guarded([this] { LinkLabel1LinkClick(); }); });
    connect(ui->LinkLabel2, &QLabel::linkActivated, this,
            [this] { guarded([this] { LinkLabel2LinkClick(); }); });
    connect(ui->LinkLabel3, &QLabel::linkActivated, this,
            [this] { guarded([this] { LinkLabel3LinkClick(); }); });
    connect(ui->LinkLabel4, &QLabel::linkActivated, this,
            [this] { guarded([this] { LinkLabel4LinkClick(); }); });
    connect(ui->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this,
            [this] { guarded([this] { Button2Click(); }); });
    connect(ui->Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { Button3Click(); }); });
}

Tfrm_Intro::~Tfrm_Intro() = default;

QString Tfrm_Intro::pageDirectory() const {
    // An empty directory means none was set, so setting an empty string restores the executable's
    // directory.
    return m_pageDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : m_pageDirectory;
}

void Tfrm_Intro::setPageDirectory(const QString& directory) {
    m_pageDirectory = directory;
}

void Tfrm_Intro::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring the window. Only
    // shows the program itself causes reload, so restoring the window does not throw the reader
    // back to s1.
    if (!event->spontaneous()) {
        // Drawn only for a window that is shown, at its screen's scale.
        const qreal ratio = devicePixelRatioF();
        // The pixmap is kept while it already matches. For example, a window first drawn at ratio
        // 1.0 and shown again on a 2.0 screen gets a new picture.
        if (ui->Image1->pixmap().isNull() || ui->Image1->pixmap().devicePixelRatio() != ratio)
            ui->Image1->setPixmap(introPicture(ratio));
        ui->Button1->setFocus();
        guarded([this] { FormShow(); });
    }
}

void Tfrm_Intro::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter only presses the button that has
    // the focus (the button handles that itself), Esc does nothing.
    if (event->matches(QKeySequence::Cancel))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void Tfrm_Intro::done(int result) {
    // FormClose runs before the base done hides the window, so the choice is stored on every path,
    // accept and reject alike.
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void Tfrm_Intro::showPage(const QString& fileName) {
    const halvecor::StartupPhase phase("help page");
    // The file is looked up in pageDirectory. For example, a directory "pages" and "s2.rtf" give
    // "pages/s2.rtf".
    loadRtfFile(ui->RichEdit1, QDir(pageDirectory()).filePath(fileName));
}

void Tfrm_Intro::FormShow() {
    showPage(QStringLiteral("s1.rtf"));
}

void Tfrm_Intro::FormClose() {
    SettingsStore reg(KEY_ALL_ACCESS);
    reg.OpenKey(kProgramKey, true);
    // The login window shows this dialog only while FirstTime is absent or false, so a checked box
    // stops it from appearing again.
    reg.WriteBool(QStringLiteral("FirstTime"), ui->CheckBox1->isChecked());
    reg.CloseKey();
}

void Tfrm_Intro::LinkLabel1LinkClick() {
    showPage(QStringLiteral("s1.rtf"));
}

// Labels and pages do not match in number order: 1 shows s1, 3 shows s2, 4 shows s3, 2 shows s4.
void Tfrm_Intro::LinkLabel2LinkClick() {
    showPage(QStringLiteral("s4.rtf"));
}

void Tfrm_Intro::LinkLabel3LinkClick() {
    showPage(QStringLiteral("s2.rtf"));
}

void Tfrm_Intro::LinkLabel4LinkClick() {
    showPage(QStringLiteral("s3.rtf"));
}

void Tfrm_Intro::Button1Click() {
    // This dialog closes after registration returns, whatever registration's result.
    frm_Registration->exec();
    close();
}

void Tfrm_Intro::Button2Click() {
    close();
}

void Tfrm_Intro::Button3Click() {
    // Opens the service's start page in the browser and leaves this dialog open.
    openWebPage(ServiceHost::startPage());
}
