/*
 * Runs the sign-in dialog. On each show the program itself starts, it fills in saved credentials
 * when SaveAuthData is set, and it runs the intro dialog unless FirstTime is set. Button1 checks
 * the fields and asks the SOAP service to log in. On success it passes the login and password to
 * the main window, stores them in the settings and closes. Label3 works as a link to registration
 * through an event filter.
 */
#include "windows/UnitLogin.h"

// Ahead of window_set.h: the generated setupUi names its parameter like the
// global instance.
#include "ui_UnitLogin.h"

#include "app/application_font.h"
#include "app/messages.h"
#include "app/window_frame.h"
#include "app/window_set.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "settings/settings_store.h"
#include "windows/UnitIntro.h"
#include "windows/UnitMain.h"
#include "windows/UnitRegistration.h"
#include "windows/trim_field.h"

#include <QMouseEvent>
#include <QShowEvent>

#include <algorithm>

Tfrm_Login::Tfrm_Login(QWidget* parent)
    : PressDialog(parent)
    , ui(std::make_unique<Ui::Tfrm_Login>())
    , HTTPRIO1(new THTTPRIO(this)) {
    // Set before setupUi, which names the dialog only when it has no name yet, so this name stays.
    setObjectName(QStringLiteral("frm_Login"));
    ui->setupUi(this);
    applyWindowFrame(this, QStringLiteral("Вход"), QSize(315, 144), Placement::DesktopCentre);

    QFont linkFont = tahoma(13);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    ui->Label3->setFont(linkFont);
    QPalette linkPalette = ui->Label3->palette();
    // The WindowText role is used rather than Link because the label shows plain text; its clicks
    // arrive through the event filter.
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    ui->Label3->setPalette(linkPalette);
    // The designed width fits the caption in Tahoma; a substitute font may need more.
    ui->Label3->resize(std::max(ui->Label3->width(), ui->Label3->sizeHint().width()),
                       ui->Label3->height());
    // The filter lets this dialog see the label's mouse events before the label does.
    ui->Label3->installEventFilter(this);
    ui->Edit1->setFocus();

    connect(ui->Button1, &QPushButton::clicked, this,
            [this] { press([this] { Button1Click(); }); });
}

Tfrm_Login::~Tfrm_Login() = default;

void Tfrm_Login::showEvent(QShowEvent* event) {
    PressDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

// The link is a plain label: a left-button release over it is its click.
bool Tfrm_Login::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Label3 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release must land inside the label, so a press that is dragged off the label and
        // released elsewhere is not a click. The position is in the label's own coordinates.
        if (mouse->button() == Qt::LeftButton &&
            ui->Label3->rect().contains(mouse->position().toPoint())) {
            guarded([this] { Label3Click(); });
            // Returning true consumes the release, so the label never handles it.
            return true;
        }
    }
    return PressDialog::eventFilter(watched, event);
}

void Tfrm_Login::FormShow() {
    bool firstTime = false;
    {
        SettingsStore store(KEY_ALL_ACCESS);
        store.OpenKey(kProgramKey, true);
        // ValueExists is checked first so that a missing value counts as false.
        if (store.ValueExists(QStringLiteral("SaveAuthData")) &&
            store.ReadBool(QStringLiteral("SaveAuthData"))) {
            ui->Edit1->setText(store.ReadString(QStringLiteral("Login")));
            ui->Edit2->setText(store.ReadProtectedString(QStringLiteral("Password")));
        }
        // For example, FirstTime absent gives false and the intro is shown, while a box checked
        // last time gives true and the intro is skipped.
        firstTime = store.ValueExists(QStringLiteral("FirstTime")) &&
                    store.ReadBool(QStringLiteral("FirstTime"));
        store.CloseKey();
    }
    if (!firstTime)
        frm_Intro->exec();
}

void Tfrm_Login::Button1Click() {
    // The warm-up comes before any check, so it runs on every press, even with empty fields.
    NS_halvecor_soap::WarmUpEndpoint();

    const QString login = trimField(ui->Edit1);
    const QString password = trimField(ui->Edit2);
    if (login.isEmpty() || password.isEmpty()) {
        ShowMessage(QStringLiteral("Укажите логин и пароль"));
        return;
    }

    const auto service = NS_halvecor_soap::GetHalvecorPortType(false, QString(), HTTPRIO1);
    // With no service, the method returns and shows no message of its own here.
    if (!service)
        return;
    // A result of 0 means the login and password pair was not found, and any other value counts as
    // success.
    if (service->Login(login, password) == 0) {
        ShowMessage(QStringLiteral("Пользователь с указанными логином и паролем не найден"));
        return;
    }

    frm_Main->FLogin = login;
    frm_Main->FPassword = password;

    SettingsStore store(KEY_ALL_ACCESS);
    store.OpenKey(kProgramKey, true);
    // The login and password are written after every successful sign-in. SaveAuthData only decides
    // whether FormShow fills them back in.
    store.WriteString(QStringLiteral("Login"), login);
    store.WriteProtectedString(QStringLiteral("Password"), password);
    store.CloseKey();

    // The dialog closes only after a successful sign-in. Every failure above returns and leaves it
    // open.
    close();
}

void Tfrm_Login::Label3Click() {
    frm_Registration->exec();
}
