/*
 * Renders an SVG into an image of an exact size, antialiased on a transparent background. For the
 * disabled look it then recolours every pixel to a faded grey.
 */
#include "resources/svg_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace halvecor {

namespace {

void greyOut(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int luma = qGray(pixel);
            // Dark strokes stay darker than fills, all within a soft grey range.
            const int grey = 140 + luma * 70 / 255;
            // Opacity drops to three quarters, so 255 becomes 191; a fully transparent pixel
            // becomes 0.
            const int alpha = qAlpha(pixel) * 3 / 4;
            line[x] = alpha ? qRgba(grey, grey, grey, alpha) : 0;
        }
    }
}

} // namespace

QImage renderSvgPicture(QSvgRenderer& renderer, QSize pixels, SvgLook look) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
    }
    // Straight alpha lets greyOut rewrite the colour channels directly.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (look == SvgLook::Disabled)
        greyOut(image);
    return image;
}

} // namespace halvecor
