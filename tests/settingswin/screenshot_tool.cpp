// Draws the settings window on each of its pages and the intro window on each
// of its help pages into PNG files, for docs/screenshots/. Run it on a real X
// server (scripts/screenshots.sh uses Xvfb) so that the real fonts are used.
// With --every-window it draws the main, sign-in and registration windows as
// well (for the pictures at a screen scale of 2, where each window is looked at).
//
//   halvecor_screenshots [--every-window] OUTPUT_DIR HELP_PAGE_DIR

#include "app/application_font.h"
#include "app/window_set.h"
#include "settings/settings_store.h"
#include "tests/support/test_environment.h"
#include "windows/UnitIntro.h"
#include "windows/UnitLogin.h"
#include "windows/UnitMain.h"
#include "windows/UnitRegistration.h"
#include "windows/UnitSettings.h"
#include "windows/signal_history.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

namespace {

bool save(QWidget* window, const QString& path) {
    QApplication::processEvents();
    if (!window->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

bool settingsPages(const QDir& output) {
    auto* pages = frm_Settings->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    if (!pages)
        return false;
    frm_Settings->show();
    if (!QTest::qWaitForWindowExposed(frm_Settings))
        return false;
    const char* names[] = {"settings-general.png", "settings-sounds.png", "settings-journal.png"};
    for (int page = 0; page < 3; ++page) {
        pages->setCurrentIndex(page);
        if (!save(frm_Settings, output.filePath(QString::fromLatin1(names[page]))))
            return false;
    }
    frm_Settings->reject();
    return true;
}

bool introPages(const QDir& output) {
    frm_Intro->show();
    if (!QTest::qWaitForWindowExposed(frm_Intro))
        return false;
    // The links top to bottom show s1.rtf to s4.rtf.
    const char* links[] = {"LinkLabel1", "LinkLabel3", "LinkLabel4", "LinkLabel2"};
    for (int page = 1; page <= 4; ++page) {
        auto* link = frm_Intro->findChild<QLabel*>(QString::fromLatin1(links[page - 1]));
        if (!link)
            return false;
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(6, link->height() / 2));
        if (!save(frm_Intro, output.filePath(QStringLiteral("intro-s%1.png").arg(page))))
            return false;
    }
    frm_Intro->close();
    return true;
}

// A window shown on its own, drawn, and closed again.
bool single(QWidget* window, const QDir& output, const QString& name) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    const bool saved = save(window, output.filePath(name));
    window->hide();
    return saved;
}

bool otherWindows(const QDir& output) {
    // The main window with a signal on display, shown as the tray would show it
    // again: without the monitoring start and its sign-in.
    frm_Main->FInitOnShow = false;
    frm_Main->FHistory = std::make_unique<SignalHistory>();
    QObject::connect(frm_Main->FHistory.get(), &SignalHistory::changed, frm_Main,
                     &Tfrm_Main::HistoryChange);
    frm_Main->FHistory->append(
        QStringLiteral("17\r\nEURUSD: ПОКУПКА по 1.0860\r\nСтоп-лосс 1.0820, тейк-профит 1.0950"));
    if (!single(frm_Main, output, QStringLiteral("main-window.png")))
        return false;
    // The sign-in window without the intro window its first showing opens.
    {
        SettingsStore store(KEY_ALL_ACCESS);
        store.OpenKey(kProgramKey, true);
        store.WriteBool(QStringLiteral("FirstTime"), true);
        store.CloseKey();
    }
    return single(frm_Login, output, QStringLiteral("login.png")) &&
           single(frm_Registration, output, QStringLiteral("registration.png"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    const bool everyWindow = arguments.removeAll(QStringLiteral("--every-window")) > 0;
    if (arguments.size() != 3) {
        QTextStream(stderr)
            << "usage: halvecor_screenshots [--every-window] OUTPUT_DIR HELP_PAGE_DIR\n";
        return 2;
    }
    const QDir output(arguments[1]);
    if (!output.exists() && !QDir().mkpath(output.path()))
        return 1;
    registerTahoma();
    QApplication::setFont(tahoma());

    // A private home: the intro window writes its choice as it closes.
    TestEnvironment environment;
    WindowSet windows;
    // The main window as it stands after the start of monitoring on a fresh account.
    frm_Main->FShowTray = true;
    frm_Main->FShowWindow = true;
    frm_Intro->setPageDirectory(arguments[2]);

    if (!settingsPages(output) || !introPages(output))
        return 1;
    if (everyWindow && !otherWindows(output))
        return 1;
    return 0;
}
