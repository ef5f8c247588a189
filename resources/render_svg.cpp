// Renders the program's SVG pictures to PNG with Qt's own SVG renderer, so
// that the PNGs in the source tree can be made again from their sources:
//   halvecor_render_svg [--disabled] input.svg output.png width height
// --disabled gives the greyed, faded look of a disabled button's glyph.

#include "resources/svg_picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool disabled = args.removeAll(QStringLiteral("--disabled")) > 0;
    if (args.size() != 4) {
        std::fputs("usage: halvecor_render_svg [--disabled] input.svg output.png width height\n",
                   stderr);
        return 2;
    }
    QSvgRenderer renderer(args[0]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[0]));
        return 1;
    }
    const QImage image = halvecor::renderSvgPicture(
        renderer, QSize(args[2].toInt(), args[3].toInt()),
        disabled ? halvecor::SvgLook::Disabled : halvecor::SvgLook::Normal);
    if (image.isNull() || !image.save(args[1], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
