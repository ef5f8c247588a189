#include "windows/UnitMain.h"

#include "app/application_font.h"
#include "app/messages.h"
#include "app/service_host.h"
#include "app/window_frame.h"
#include "app/window_set.h"
#include "platform/signal_notifier.h"
#include "platform/signal_sound.h"
#include "platform/url_opener.h"
#include "platform/window_activation.h"
#include "resources/pictures.h"
#include "service/halvecor_soap.h"
#include "service/httprio.h"
#include "settings/settings_store.h"
#include "ui_UnitMain.h"
#include "windows/UnitLogin.h"
#include "windows/UnitSettings.h"
#include "windows/poll_timer.h"
#include "windows/signal_history.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

Tfrm_Main::Tfrm_Main(QWidget* parent)
    : QWidget(parent)
    , Timer(new PollTimer(this))
    , HTTPRIO1(new THTTPRIO(this))
    , ui(std::make_unique<Ui::Tfrm_Main>())
    , m_openPage(&openWebPage) {
    setObjectName(QStringLiteral("frm_Main"));
    ui->setupUi(this);
    applyWindowFrame(this, QString::fromLatin1(kApplicationTitle), QSize(463, 350),
                     Placement::DesktopCentre);
    applyLook();
    ui->Label2->setText(QStringLiteral("     ")); // Designer files lose a caption of spaces

    // Only this window ends the program. Left to Qt, closing an error box
    // while the window sits in the tray would end it too.
    QApplication::setQuitOnLastWindowClosed(false);

    connect(Timer, &PollTimer::timeout, this, &Tfrm_Main::TimerTimer);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &Tfrm_Main::SpeedButton1Click);
    connect(ui->SpeedButton2, &QToolButton::clicked, this, &Tfrm_Main::SpeedButton2Click);
    connect(ui->SpeedButton3, &QToolButton::clicked, this, &Tfrm_Main::SpeedButton3Click);
    connect(ui->SpeedButton4, &QToolButton::clicked, this, &Tfrm_Main::SpeedButton4Click);
    connect(ui->SpeedButton5, &QToolButton::clicked, this, &Tfrm_Main::SpeedButton5Click);
    connect(ui->SpeedButton6, &QToolButton::clicked, this, &Tfrm_Main::SpeedButton6Click);
    ui->Label2->installEventFilter(this);
    ui->Label4->installEventFilter(this);

    setNotifier(createSignalNotifier());
}

// FHistory is released by FormClose; the unique_ptr only covers a window
// destroyed without being closed.
Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::applyLook() {
    QFont labelFont = tahoma(12); // 9 pt at 96 dpi
    ui->Label1->setFont(labelFont);
    ui->Label3->setFont(labelFont);
    labelFont.setBold(true);
    for (QLabel* link : {ui->Label2, ui->Label4}) {
        link->setFont(labelFont);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(palette);
    }
    ui->SpeedButton1->setIcon(glyphIcon(Glyph::First));
    ui->SpeedButton2->setIcon(glyphIcon(Glyph::Previous));
    ui->SpeedButton3->setIcon(glyphIcon(Glyph::Next));
    ui->SpeedButton4->setIcon(glyphIcon(Glyph::Last));
    ui->SpeedButton5->setIcon(glyphIcon(Glyph::Hide));
    ui->SpeedButton6->setIcon(glyphIcon(Glyph::Settings));
    setWindowIcon(applicationIcon());
}

void Tfrm_Main::replaceServices(MainWindowServices services) {
    if (services.notifier)
        setNotifier(std::move(services.notifier));
    if (services.sound)
        m_sound = std::move(services.sound);
    if (services.openPage)
        m_openPage = std::move(services.openPage);
}

void Tfrm_Main::setNotifier(std::unique_ptr<SignalNotifier> notifier) {
    m_notifier = std::move(notifier);
    TrayIcon1 = m_notifier.get();
    TrayIcon1->setIcon(trayIcon());
    TrayIcon1->setToolTip(QStringLiteral("Halvecor. Ожидание выхода сигнала"));
    connect(TrayIcon1, &SignalNotifier::activated, this, &Tfrm_Main::TrayIcon1Click);
    TrayIcon1->setVisible(true);
}

SignalSound& Tfrm_Main::sound() {
    // Made on first use, so a run that never plays a sound never opens the audio device.
    if (!m_sound)
        m_sound = createSignalSound();
    return *m_sound;
}

void Tfrm_Main::openPage(const QString& address) {
    m_openPage(address);
}

void Tfrm_Main::setVisible(bool visible) {
    if (visible && !isVisible()) {
        m_closed = false;
        FormShow();
        if (m_closed)
            return;
    }
    QWidget::setVisible(visible);
}

void Tfrm_Main::FormShow() {
    guarded([this] {
        if (!FInitOnShow) {
            FInitOnShow = true; // shown again from the tray
            return;
        }
        startMonitoring();
    });
}

void Tfrm_Main::startMonitoring() {
    FLogin.clear();
    FPassword.clear();
    FLastId = 0;
    readSettings();

    frm_Login->exec();
    if (FLogin.isEmpty() || FPassword.isEmpty()) {
        m_closed = true; // whether or not Qt delivers a close event to a window never shown
        close();
        return;
    }

    Timer->setEnabled(true);
    FInitOnShow = true;
    FHistory = std::make_unique<SignalHistory>();
    connect(FHistory.get(), &SignalHistory::changed, this, &Tfrm_Main::HistoryChange);

    showAccount();
}

void Tfrm_Main::readSettings() {
    SettingsStore reg;
    // Readers create the key as writers do: a fresh account has it after the first start.
    const bool open = reg.OpenKey(kProgramKey, true);
    const auto has = [&](const QString& name) { return open && reg.ValueExists(name); };
    const QString showTray = QStringLiteral("ShowTray");
    const QString showWindow = QStringLiteral("ShowWindow");
    const QString interval = QStringLiteral("Interval");
    const QString lastId = QStringLiteral("LastId");
    const QString noRecent = QStringLiteral("NoRecent");
    const QString sound = QStringLiteral("Sound");
    const QString soundPath = QStringLiteral("SoundPath");
    const QString log = QStringLiteral("Log");
    const QString logPath = QStringLiteral("LogPath");

    FShowTray = has(showTray) ? reg.ReadBool(showTray) : true;
    FShowWindow = has(showWindow) ? reg.ReadBool(showWindow) : true;
    if (has(interval))
        Timer->setInterval(reg.ReadInteger(interval));
    if (has(lastId))
        FLastId = reg.ReadInteger(lastId);
    if (has(noRecent) && reg.ReadBool(noRecent))
        FLastId = 0;
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (has(sound)) {
        FSound = reg.ReadBool(sound);
        FSoundPath = has(soundPath) ? reg.ReadString(soundPath) : QString();
    }
    if (has(log)) {
        FLog = reg.ReadBool(log);
        FLogPath = has(logPath) ? reg.ReadString(logPath) : QString();
    }
    if (open)
        reg.CloseKey();
}

// Balance and account are asked for once per run; polling never refreshes them.
void Tfrm_Main::showAccount() {
    const auto service = NS_halvecor_soap::GetHalvecorPortType(false, QString(), HTTPRIO1);
    if (!service)
        return;
    QString balance = service->CheckBalans(FLogin, FPassword);
    const QString account = service->CheckAcc(FLogin, FPassword);
    if (balance.isEmpty())
        balance = QStringLiteral("0");
    ui->Label2->setText(account);
    ui->Label4->setText(u'$' + balance);
    // The links are as wide as their text, so only the text answers a click.
    ui->Label2->adjustSize();
    ui->Label4->adjustSize();
}

void Tfrm_Main::TrayIcon1Click() {
    restoreAndRaise(QString());
}

void Tfrm_Main::restoreAndRaise(const QString& activationToken) {
    guarded([this, &activationToken] {
        FInitOnShow = false;
        if (windowState() & Qt::WindowMinimized || isHidden()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        }
        setWindowState(Qt::WindowNoState);
        show();
        // The window itself, or the modal window open over it.
        QWidget* front = this;
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal->isVisible() && modal->isEnabled())
            front = modal;
        halvecor::bringWindowToFront(front, activationToken);
        FInitOnShow = false;
    });
}

void Tfrm_Main::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (!(windowState() & Qt::WindowMinimized) || (change->oldState() & Qt::WindowMinimized))
        return;
    // Hidden once the minimise has run its course; hiding in the middle of it
    // confuses some window managers.
    QTimer::singleShot(0, this, [this] {
        if (windowState() & Qt::WindowMinimized && isVisible())
            ApplicationEvents1Minimize();
    });
}

void Tfrm_Main::ApplicationEvents1Minimize() {
    guarded([this] {
        // Without a tray there is no way back from hiding: stay on the task bar.
        if (!TrayIcon1->hasTray())
            return;
        hide();
        TrayIcon1->setVisible(true);
    });
}

void Tfrm_Main::SpeedButton5Click() {
    guarded([this] {
        // With a tray, straight into it. Asking the window manager to minimise
        // and hiding while it does so can leave the window unmanaged: a click
        // on the tray icon then shows nothing.
        if (TrayIcon1->hasTray()) {
            ApplicationEvents1Minimize();
            return;
        }
        showMinimized();
    });
}

void Tfrm_Main::SpeedButton6Click() {
    guarded([] { frm_Settings->exec(); });
}

void Tfrm_Main::Label2Click() {
    guarded([this] { openPage(ServiceHost::subscriptionPage()); });
}

void Tfrm_Main::Label4Click() {
    guarded([this] { openPage(ServiceHost::startPage()); });
}

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = qobject_cast<QWidget*>(watched);
        if (label && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == ui->Label2)
                Label2Click();
            else if (watched == ui->Label4)
                Label4Click();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    m_closed = true;
    QApplication::quit();
}

void Tfrm_Main::FormClose() {
    guarded([this] {
        // Nothing polls once the window is closed: the program is ending.
        Timer->setEnabled(false);
        FHistory.reset();
    });
}
