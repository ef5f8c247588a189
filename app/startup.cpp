#include "app/startup.h"

#include "app/application_font.h"
#include "app/messages.h"
#include "app/window_set.h"
#include "service/halvecor_soap.h"
#include "settings/settings_store.h"
#include "windows/UnitMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <optional>

namespace {

// Qt's own strings (standard buttons, file dialogs) in Russian.
void loadQtTranslations(QApplication& app, QTranslator& translator)
{
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

int run(QApplication& app)
{
    QTranslator translator;
    loadQtTranslations(app, translator);
    QApplication::setApplicationName(QStringLiteral("Halvecor"));
    QApplication::setDesktopFileName(QStringLiteral("Halvecor"));
    QApplication::setFont(tahoma());

    // A damaged settings file is reported here, once, rather than ending the
    // main window's first show handler; the windows then start from defaults.
    guarded(&SettingsStore::checkSettingsFile);

    WindowSet windows;
    frm_Main->show();
    if (frm_Main->isVisible())
        QApplication::exec();
    return 0;
}

} // namespace

int runHalvecor(int& argc, char** argv)
{
    // Registered before anything else, as the service unit's initialisation.
    NS_halvecor_soap::registerPortType();

    std::optional<QApplication> app;
    try {
        app.emplace(argc, argv);
        return run(*app);
    } catch (const Exception& e) {
        if (app)
            showErrorBox(e);
    } catch (...) {
        if (app)
            showErrorBox(Exception());
    }
    return 0;
}
