/*
 * Builds the program's icons and its welcome picture from SVG files in the Qt resource data. Every
 * entry point registers the resources first. The icons hand their drawings and advertised sizes to
 * SvgIconEngine, which draws them on demand, while introPicture draws at once.
 */
#include "resources/pictures.h"

#include "app/startup_trace.h"
#include "resources/svg_icon_engine.h"
#include "resources/svg_picture.h"

#include <QString>
#include <QSvgRenderer>

#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it lives in this global helper.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace {

using halvecor::SvgIconEngine;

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

QString svgPath(const QString& name) {
    // "tray" becomes ":/halvecor/svg/tray.svg".
    return QStringLiteral(":/halvecor/svg/") + name + QStringLiteral(".svg");
}

QList<QSize> squares(std::initializer_list<int> sides) {
    QList<QSize> sizes;
    for (int side : sides)
        sizes.append(QSize(side, side));
    return sizes;
}

// The candles of the full drawing blur below this many pixels; the simpler
// tray drawing stands in for it there.
constexpr int kSmallIconPixels = 47;

} // namespace

void initPictures() {
    // Registering again is harmless: Qt keeps one copy of the same data.
    registerResources();
}

QIcon applicationIcon() {
    initPictures();
    // The tray drawing serves up to 47 pixels and the full drawing serves above that. A 32-pixel
    // icon draws tray.svg and a 48-pixel one draws halvecor.svg. The last entry's limit of 0 does
    // not matter, because it is the fallback.
    return QIcon(new SvgIconEngine({{svgPath(QStringLiteral("tray")), kSmallIconPixels},
                                    {svgPath(QStringLiteral("halvecor")), 0}},
                                   squares({16, 22, 24, 32, 48, 64, 128, 256}), false));
}

QIcon trayIcon() {
    initPictures();
    // A single drawing with a limit of 0 is still used at every size, because it is the fallback.
    return QIcon(new SvgIconEngine({{svgPath(QStringLiteral("tray")), 0}},
                                   squares({16, 22, 24, 32, 48, 64}), false));
}

QIcon glyphIcon(Glyph glyph) {
    initPictures();
    // Only the glyphs draw their own greyed look for the disabled mode.
    return QIcon(new SvgIconEngine({{svgPath(QStringLiteral("button_") + glyphName(glyph)), 0}},
                                   squares({20}), true));
}

QPixmap introPicture(qreal devicePixelRatio) {
    initPictures();
    const halvecor::StartupPhase phase("pictures");
    QSvgRenderer renderer(svgPath(QStringLiteral("intro")));
    // At a ratio of 1.5 this is 180 × 225 pixels, which shows as 120 × 150 once the ratio is set
    // below.
    const QSize pixels(qRound(120 * devicePixelRatio), qRound(150 * devicePixelRatio));
    QPixmap picture = QPixmap::fromImage(halvecor::renderSvgPicture(renderer, pixels));
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}
