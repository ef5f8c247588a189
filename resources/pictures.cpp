#include "resources/pictures.h"

#include "app/startup_trace.h"

#include <QString>

static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

QString glyphName(Glyph glyph) {
    switch (glyph) {
    case Glyph::First:
        return QStringLiteral("first");
    case Glyph::Previous:
        return QStringLiteral("previous");
    case Glyph::Next:
        return QStringLiteral("next");
    case Glyph::Last:
        return QStringLiteral("last");
    case Glyph::Hide:
        return QStringLiteral("hide");
    case Glyph::Settings:
        return QStringLiteral("settings");
    }
    return {};
}

} // namespace

void initPictures() {
    // Registering again is harmless: Qt keeps one copy of the same data.
    registerResources();
}

QIcon applicationIcon() {
    const halvecor::StartupPhase phase("pictures");
    initPictures();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/halvecor/icons/halvecor-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

QIcon trayIcon() {
    const halvecor::StartupPhase phase("pictures");
    initPictures();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/halvecor/tray/tray-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon glyphIcon(Glyph glyph) {
    const halvecor::StartupPhase phase("pictures");
    initPictures();
    const QString base = QStringLiteral(":/halvecor/buttons/") + glyphName(glyph);
    // QIcon adds the @2x file of each itself on a 2x screen.
    QIcon icon;
    icon.addFile(base + QStringLiteral(".png"), QSize(20, 20), QIcon::Normal);
    icon.addFile(base + QStringLiteral("-disabled.png"), QSize(20, 20), QIcon::Disabled);
    return icon;
}

QPixmap introPicture() {
    const halvecor::StartupPhase phase("pictures");
    initPictures();
    return QPixmap(QStringLiteral(":/halvecor/intro.png"));
}
