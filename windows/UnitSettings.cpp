/*
 * Edits the program's stored settings and pushes them into the running main window. Each
 * non-spontaneous showing refills the controls from the main window's timer and flags and from the
 * store. OK writes every control back to the store, adds or removes the autostart value, then
 * updates frm_Main's timer and fields. The two file dialogs are built at first use and remember
 * the last confirmed file. strToInt and toMilliseconds turn the seconds field into the timer's
 * milliseconds.
 */
#include "windows/UnitSettings.h"

#include "ui_UnitSettings.h"

#include "app/errors.h"
#include "app/messages.h"
#include "app/window_frame.h"
#include "app/window_set.h"
#include "settings/settings_store.h"
#include "windows/UnitMain.h"
#include "windows/poll_timer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShowEvent>

#include <limits>

namespace {

// The interval field as a signed 32-bit number: spaces (and control
// characters) may lead, then an optional sign and decimal digits, nothing else.
qint32 strToInt(const QString& text) {
    // Builds the error without throwing it, so every rejection below carries the whole input text
    // in its message.
    const auto refuse = [&text] {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // This catches both an empty field and a lone sign such as "-".
    if (i == text.size())
        throw refuse();
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            throw refuse();
        magnitude = magnitude * 10 + (c - u'0');
        // Checked on every digit, so the 64-bit total cannot overflow however long the text is.
        // 2^31 itself passes, so that -2147483648 can be read.
        if (magnitude > qint64(1) << 31)
            throw refuse();
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // Only the positive side can exceed the range here: "2147483648" reaches this test and is
    // refused, while "-2147483648" passes.
    if (value > std::numeric_limits<qint32>::max())
        throw refuse();
    return qint32(value);
}

// Puts the last confirmed file in the dialog again. A folder that has gone
// (or never existed: the journal's may be new) would send the dialog astray,
// so only the name is offered then.
void offerFile(QFileDialog* dialog, const QString& fileName) {
    if (fileName.isEmpty())
        return;
    const QFileInfo file(fileName);
    // Example: "/gone/dir/a.wav" with /gone/dir missing is offered as just "a.wav". Relative
    // names, and paths whose folder exists, are offered unchanged.
    dialog->selectFile(file.isAbsolute() && !file.absoluteDir().exists() ? file.fileName()
                                                                         : fileName);
}

// Seconds to milliseconds the way a 32-bit register does it: wrapping, never failing.
qint32 toMilliseconds(qint32 seconds) {
    // The multiply runs unsigned, so overflow wraps instead of being undefined. 5 gives 5000 and
    // -1 gives -1000, while anything above 2147483 seconds wraps past the 32-bit range.
    return qint32(quint32(seconds) * 1000u);
}

} // namespace

Tfrm_Settings::Tfrm_Settings(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Tfrm_Settings>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("frm_Settings"));
    applyWindowFrame(this, QStringLiteral("Настройки"), QSize(396, 319), Placement::SystemDefault);

    // This is the journal dialog's first offer. The sound dialog offers nothing until a file has
    // been confirmed.
    m_logFileName = QStringLiteral("halvecor.txt");

    connect(ui->Button1, &QPushButton::clicked, this, [this] {
        guarded([this] { Button1Click(); });
        // The result was OK from the press on: the window closes even when
        // the handler stopped at an error.
        accept();
    });
    // Cancel leaves the store and the main window untouched, and the next showing refills the
    // controls anyway.
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Connected to toggled, not clicked, so the group boxes also follow the changes FormShow makes
    // in code.
    connect(ui->CheckBox7, &QCheckBox::toggled, this,
            [this] { guarded([this] { CheckBox7Click(); }); });
    connect(ui->CheckBox8, &QCheckBox::toggled, this,
            [this] { guarded([this] { CheckBox8Click(); }); });
    connect(ui->Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { Button3Click(); }); });
    connect(ui->Button4, &QPushButton::clicked, this,
            [this] { guarded([this] { Button4Click(); }); });
}

Tfrm_Settings::~Tfrm_Settings() = default;

void Tfrm_Settings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring the minimised dialog.
    // Refilling the controls then would throw away unsaved edits.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void Tfrm_Settings::keyPressEvent(QKeyEvent* event) {
    // No button answers Esc: the edits would be lost by a stray key.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}

void Tfrm_Settings::FormShow() {
    // The timer holds milliseconds and the field shows whole seconds, so 30000 appears as 30 and
    // 1500 as 1.
    ui->Edit1->setText(QString::number(quint32(frm_Main->Timer->interval()) / 1000u));
    ui->CheckBox1->setChecked(frm_Main->FShowTray);
    ui->CheckBox2->setChecked(frm_Main->FShowWindow);

    SettingsStore reg(KEY_ALL_ACCESS);
    reg.OpenKey(kProgramKey, true);
    // Each control is set only when its value is stored. Otherwise it keeps whatever the last
    // showing or the form left there.
    if (reg.ValueExists(QStringLiteral("AutoStart")))
        ui->CheckBox3->setChecked(reg.ReadBool(QStringLiteral("AutoStart")));
    if (reg.ValueExists(QStringLiteral("SaveAuthData")))
        ui->CheckBox4->setChecked(reg.ReadBool(QStringLiteral("SaveAuthData")));
    if (reg.ValueExists(QStringLiteral("Sound"))) {
        const bool sound = reg.ReadBool(QStringLiteral("Sound"));
        ui->CheckBox7->setChecked(sound);
        // Set directly as well, because toggled fires only when the check state changes. Without
        // this, a stored value equal to the current state would leave the group box as it was.
        ui->GroupBox1->setEnabled(sound);
    }
    if (reg.ValueExists(QStringLiteral("Log"))) {
        const bool log = reg.ReadBool(QStringLiteral("Log"));
        ui->CheckBox8->setChecked(log);
        ui->GroupBox2->setEnabled(log);
    }
    if (reg.ValueExists(QStringLiteral("SoundPath")))
        ui->Edit2->setText(reg.ReadString(QStringLiteral("SoundPath")));
    if (reg.ValueExists(QStringLiteral("LogPath")))
        ui->Edit_log->setText(reg.ReadString(QStringLiteral("LogPath")));
    if (reg.ValueExists(QStringLiteral("AutoLogin")))
        ui->CheckBox5->setChecked(reg.ReadBool(QStringLiteral("AutoLogin")));
    if (reg.ValueExists(QStringLiteral("NoRecent")))
        ui->CheckBox6->setChecked(reg.ReadBool(QStringLiteral("NoRecent")));
    reg.CloseKey();

    // A dialog that already exists starts at the program's folder again on each showing. One not
    // yet made starts there when it is built.
    if (OpenDialog1)
        OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
}

// The dialogs are made at their first use: each one reads the file system and
// the icon theme as it is made, which would slow every start for a window
// most runs never open.
QFileDialog* Tfrm_Settings::openDialog() {
    // The dialog is parented to this window, so Qt deletes it along with the window.
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this, QStringLiteral("Выбор звукового файла"),
                                      QCoreApplication::applicationDirPath());
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setNameFilter(QStringLiteral("Звуковые файлы (*.wav)"));
        OpenDialog1->setDefaultSuffix(QStringLiteral("wav"));
    }
    return OpenDialog1;
}

QFileDialog* Tfrm_Settings::saveDialog() {
    if (!SaveDialog1) {
        SaveDialog1 = new QFileDialog(this);
        SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
        SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog1->setFileMode(QFileDialog::AnyFile);
        // Picking an existing file raises no overwrite question.
        SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
        SaveDialog1->setNameFilter(QStringLiteral("Текстовые файлы (*.txt)"));
        SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
    }
    return SaveDialog1;
}

void Tfrm_Settings::Button1Click() {
    SettingsStore reg(KEY_ALL_ACCESS);
    reg.OpenKey(kProgramKey, true);
    // strToInt throws on a bad field before any value is written. In that case neither the store
    // nor the main window changes, yet the window still closes.
    reg.WriteInteger(QStringLiteral("Interval"), toMilliseconds(strToInt(ui->Edit1->text())));
    reg.WriteBool(QStringLiteral("ShowTray"), ui->CheckBox1->isChecked());
    reg.WriteBool(QStringLiteral("ShowWindow"), ui->CheckBox2->isChecked());
    reg.WriteBool(QStringLiteral("AutoStart"), ui->CheckBox3->isChecked());
    reg.WriteBool(QStringLiteral("SaveAuthData"), ui->CheckBox4->isChecked());
    reg.WriteBool(QStringLiteral("AutoLogin"), ui->CheckBox5->isChecked());
    reg.WriteBool(QStringLiteral("NoRecent"), ui->CheckBox6->isChecked());
    reg.WriteBool(QStringLiteral("Sound"), ui->CheckBox7->isChecked());
    reg.WriteBool(QStringLiteral("Log"), ui->CheckBox8->isChecked());
    reg.WriteString(QStringLiteral("SoundPath"), ui->Edit2->text());
    reg.WriteString(QStringLiteral("LogPath"), ui->Edit_log->text());
    reg.CloseKey();

    // The same store object is reopened on the autostart key. The value holds the program's full
    // path when the box is ticked and is removed otherwise.
    reg.OpenKey(kAutostartKey, true);
    if (ui->CheckBox3->isChecked())
        reg.WriteString(QStringLiteral("Halvecor"), QCoreApplication::applicationFilePath());
    else
        reg.DeleteValue(QStringLiteral("Halvecor"));
    reg.CloseKey();

    // The same text is parsed a second time. It cannot fail here, since the identical call made
    // before the first write already succeeded.
    frm_Main->Timer->setInterval(toMilliseconds(strToInt(ui->Edit1->text())));
    frm_Main->FShowTray = ui->CheckBox1->isChecked();
    frm_Main->FShowWindow = ui->CheckBox2->isChecked();
    frm_Main->FSound = ui->CheckBox7->isChecked();
    frm_Main->FLog = ui->CheckBox8->isChecked();
    frm_Main->FSoundPath = ui->Edit2->text();
    frm_Main->FLogPath = ui->Edit_log->text();
    frm_Main->FNoRecent = ui->CheckBox6->isChecked();
    // A ticked NoRecent zeroes FLastId at once, the same rule readSettings applies at start.
    if (frm_Main->FNoRecent)
        frm_Main->FLastId = 0;
}

void Tfrm_Settings::CheckBox7Click() {
    ui->GroupBox1->setEnabled(ui->CheckBox7->isChecked());
}

void Tfrm_Settings::CheckBox8Click() {
    ui->GroupBox2->setEnabled(ui->CheckBox8->isChecked());
}

void Tfrm_Settings::Button3Click() {
    QFileDialog* const dialog = openDialog();
    offerFile(dialog, m_soundFileName);
    // Cancel keeps both the remembered name and the field unchanged.
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    // The path is remembered for the next offer. The field gets the same path, and the field is
    // what OK stores.
    m_soundFileName = chosen.first();
    ui->Edit2->setText(m_soundFileName);
}

void Tfrm_Settings::Button4Click() {
    QFileDialog* const dialog = saveDialog();
    offerFile(dialog, m_logFileName);
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    m_logFileName = chosen.first();
    ui->Edit_log->setText(m_logFileName);
}
