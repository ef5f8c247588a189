/*
 * Collects a new account's details, checks them locally and sends them to the service in one
 * Registration call. The OK handler trims every field, then stops at the first empty or mismatched
 * field with a message, and only then asks the service. The answer code decides which message
 * appears and whether the window closes.
 */
#include "windows/UnitRegistration.h"

// Ahead of window_set.h: the generated setupUi names its parameter like the
// global instance.
#include "ui_UnitRegistration.h"

#include "app/messages.h"
#include "app/window_frame.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "windows/trim_field.h"

Tfrm_Registration::Tfrm_Registration(QWidget* parent)
    : PressDialog(parent)
    , ui(std::make_unique<Ui::Tfrm_Registration>())
    , HTTPRIO1(new THTTPRIO(this)) {
    setObjectName(QStringLiteral("frm_Registration"));
    ui->setupUi(this);
    applyWindowFrame(this, QStringLiteral("Регистрация"), QSize(458, 273),
                     Placement::SystemDefault);
    ui->Edit1->setFocus();

    connect(ui->Button1, &QPushButton::clicked, this,
            [this] { press([this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this,
            [this] { press([this] { Button2Click(); }); });
}

Tfrm_Registration::~Tfrm_Registration() = default;

void Tfrm_Registration::Button1Click() {
    NS_halvecor_soap::WarmUpEndpoint();

    // All eight fields pass through trimField before any check, so the checks and the request both
    // work on its result.
    QLineEdit* const fields[] = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4,
                                 ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8};
    for (QLineEdit* field : fields)
        trimField(field);

    if (ui->Edit1->text().isEmpty()) {
        ShowMessage(QStringLiteral("Укажите логин"));
        return;
    }
    if (ui->Edit2->text().isEmpty()) {
        ShowMessage(QStringLiteral("Укажите пароль"));
        return;
    }
    // The comparison is exact and comes after trimming. The repeat field is used only here and is
    // not sent to the service.
    if (ui->Edit2->text() != ui->Edit3->text()) {
        ShowMessage(QStringLiteral("Проверочный пароль не совпадает"));
        return;
    }
    if (ui->Edit4->text().isEmpty()) {
        ShowMessage(QStringLiteral("Укажите пожалуйста имя"));
        return;
    }
    if (ui->Edit5->text().isEmpty()) {
        ShowMessage(QStringLiteral("Нужно указать E-mail"));
        return;
    }

    const auto service = NS_halvecor_soap::GetHalvecorPortType(false, QString(), HTTPRIO1);
    // With no service object the press ends here, without a message of this window's own.
    if (!service)
        return;
    const qint32 result = service->Registration(
        ui->Edit1->text(), ui->Edit2->text(), ui->Edit4->text(), ui->Edit5->text(),
        ui->Edit6->text(), ui->Edit7->text(), ui->Edit8->text());
    // Only 1 closes the window. After 2 or 0 the entries stay in place, so the user can change the
    // login or try again.
    switch (result) {
    case 1:
        ShowMessage(
            QStringLiteral("Вы успешно зарегистрированы. Используйте логин и пароль для входа"));
        close();
        break;
    case 2:
        ShowMessage(QStringLiteral("Пользователь с указанными логином уже зарегистрирован"));
        break;
    case 0:
        ShowMessage(
            QStringLiteral("Произошла ошибка при регистрации. Попробуйте пожалуйста позже."));
        break;
    default:
        // Answers the service does not define are ignored.
        break;
    }
}

void Tfrm_Registration::Button2Click() {
    close();
}
