// Draws the settings window on each of its pages and the intro window on each
// of its help pages into PNG files, for docs/screenshots/. Run it on a real X
// server (scripts/screenshots.sh uses Xvfb) so that the real fonts are used.
//
//   halvecor_screenshots OUTPUT_DIR HELP_PAGE_DIR

#include "app/application_font.h"
#include "app/window_set.h"
#include "tests/support/test_environment.h"
#include "windows/UnitIntro.h"
#include "windows/UnitMain.h"
#include "windows/UnitSettings.h"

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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        QTextStream(stderr) << "usage: halvecor_screenshots OUTPUT_DIR HELP_PAGE_DIR\n";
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
    return 0;
}
