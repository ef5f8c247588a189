#include "app/startup.h"

#include "app/application_font.h"
#include "app/foremost_window.h"
#include "app/messages.h"
#include "app/startup_trace.h"
#include "app/window_set.h"
#include "platform/application_end.h"
#include "platform/session_bus.h"
#include "platform/single_instance.h"
#include "service/halvecor_soap.h"
#include "settings/settings_store.h"
#include "windows/UnitMain.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <optional>

namespace {

// Qt's own strings (standard buttons, file dialogs) in Russian.
void loadQtTranslations(QApplication& app, QTranslator& translator) {
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

void run(QApplication& app, halvecor::SingleInstance& instance) {
    QTranslator translator;
    {
        const halvecor::StartupPhase phase("translations");
        loadQtTranslations(app, translator);
    }
    QApplication::setApplicationName(QStringLiteral("Halvecor"));
    QApplication::setDesktopFileName(QStringLiteral("Halvecor"));
    {
        const halvecor::StartupPhase phase("fonts");
        registerTahoma();
        QApplication::setFont(tahoma());
    }

    // A damaged settings file is reported here, once, rather than ending the
    // main window's first show handler; the windows then start from defaults.
    {
        const halvecor::StartupPhase phase("settings check");
        guarded(&SettingsStore::checkSettingsFile);
    }

    std::optional<halvecor::StartupPhase> windowsPhase(std::in_place, "windows made");
    WindowSet windows;
    windowsPhase.reset();
    halvecor::traceFirstExposure(app);
    QObject::connect(&instance, &halvecor::SingleInstance::activationRequested, &app,
                     &halvecor::bringForemostWindowToFront);
    frm_Main->show();
    // A cancelled sign-in closes the main window inside its first showing.
    if (frm_Main->isVisible())
        QApplication::exec();
}

} // namespace

int runStartup(const std::function<void()>& steps) noexcept {
    try {
        steps();
    } catch (const Exception& e) {
        showErrorBox(e);
    } catch (...) {
        showErrorBox(Exception());
    }
    return 0;
}

int runHalvecor(int& argc, char** argv) {
    // Before any D-Bus client looks for the session bus (the platform theme
    // does so while the application is made).
    halvecor::refuseSessionBusAutolaunch();
    // The service unit's own initialisation, before the program proper starts.
    NS_halvecor_soap::registerPortType();

    std::optional<halvecor::StartupPhase> appPhase(std::in_place, "application made");
    QApplication app(argc, argv);
    appPhase.reset();
    // Before any window: a second copy would rewrite the same journals and
    // settings. It hands over to the running one and ends, showing nothing.
    int exitCode = 0;
    {
        std::optional<halvecor::StartupPhase> instancePhase(std::in_place, "single instance");
        halvecor::SingleInstance instance(halvecor::SingleInstance::defaultLockDirectory(),
                                          QDBusConnection::sessionBus());
        instancePhase.reset();
        if (instance.isFirst())
            exitCode = runStartup([&app, &instance] { run(app, instance); });
        else // The launcher's token lets a Wayland compositor raise the running copy.
            (void)instance.askFirstToActivate(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
    }
    // The lock and the bus name are given up by now.
    return halvecor::endApplication(exitCode);
}
