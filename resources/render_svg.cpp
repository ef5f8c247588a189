// Renders the program's SVG pictures to PNG with Qt's own SVG renderer, so
// that the PNGs in the source tree can be made again from their sources:
//   halvecor_render_svg [--disabled] input.svg output.png width height
// --disabled gives the greyed, faded look of a disabled button's glyph.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

void greyOut(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int luma = qGray(pixel);
            // Dark strokes stay darker than fills, all within a soft grey range.
            const int grey = 140 + luma * 70 / 255;
            const int alpha = qAlpha(pixel) * 3 / 4;
            line[x] = alpha ? qRgba(grey, grey, grey, alpha) : 0;
        }
    }
}

} // namespace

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
    QImage image(args[2].toInt(), args[3].toInt(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (disabled)
        greyOut(image);
    if (!image.save(args[1], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
