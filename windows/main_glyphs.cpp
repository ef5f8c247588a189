/*
 * Draws the main window's icons in code. Each shape is painted with antialiased fills on a
 * transparent 24-pixel square. Each button icon holds two pixmaps of the same shape: one colour
 * for the Normal state and a grey for Disabled. The tray icon and the window icon share one
 * single-colour pixmap of the signal shape.
 */
#include "windows/main_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace MainGlyphs {

namespace {

constexpr int kSize = 24;

enum class Shape { First, Previous, Next, Last, Hide, Settings, Signal };

void paint(QPainter& p, Shape shape, const QColor& colour) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Every triangle spans y 5 to 19 with its tip at mid-height, y 12. A tip left of its base
    // points left, so triangle(7, 17) is Previous and triangle(17, 7) is Next.
    const auto triangle = [&p](qreal tipX, qreal baseX) {
        QPainterPath path;
        path.moveTo(tipX, 12);
        path.lineTo(baseX, 5);
        path.lineTo(baseX, 19);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (shape) {
    case Shape::First:
        // The bar ends at x 8, where the triangle's tip starts, so the bar and the arrow touch.
        p.drawRect(QRectF(5, 5, 3, 14));
        triangle(8, 18);
        break;
    case Shape::Previous:
        triangle(7, 17);
        break;
    case Shape::Next:
        triangle(17, 7);
        break;
    case Shape::Last:
        triangle(16, 6);
        p.drawRect(QRectF(16, 5, 3, 14));
        break;
    case Shape::Hide:
        p.drawRect(QRectF(5, 16, 14, 3));
        break;
    case Shape::Settings:
        // The ring is stroked with a 3-pixel pen and no fill.
        p.setPen(QPen(colour, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
        // Eight teeth, one every 45 degrees, each a line from radius 7 to radius 10 around the
        // centre. save and restore keep each rotation from adding to the one before.
        for (int angle = 0; angle < 360; angle += 45) {
            p.save();
            p.translate(12, 12);
            p.rotate(angle);
            p.drawLine(QPointF(0, 7), QPointF(0, 10));
            p.restore();
        }
        break;
    case Shape::Signal:
        // A filled disc of diameter 20, with a white right-pointing arrow painted over it.
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setBrush(Qt::white);
        triangle(17, 8);
        break;
    }
}

QPixmap pixmap(Shape shape, const QColor& colour) {
    QPixmap result(kSize, kSize);
    // A new QPixmap's pixels are undefined, so it is cleared to transparent before painting.
    result.fill(Qt::transparent);
    QPainter p(&result);
    paint(p, shape, colour);
    return result;
}

QIcon glyph(Shape shape) {
    QIcon icon;
    icon.addPixmap(pixmap(shape, QColor(0x1f, 0x4e, 0x9a)), QIcon::Normal);
    icon.addPixmap(pixmap(shape, QColor(0xa0, 0xa0, 0xa0)), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon first() {
    return glyph(Shape::First);
}
QIcon previous() {
    return glyph(Shape::Previous);
}
QIcon next() {
    return glyph(Shape::Next);
}
QIcon last() {
    return glyph(Shape::Last);
}
QIcon hide() {
    return glyph(Shape::Hide);
}
QIcon settings() {
    return glyph(Shape::Settings);
}
// Only one pixmap, in its own colour, and application() returns this same icon.
QIcon tray() {
    return QIcon(pixmap(Shape::Signal, QColor(0x2e, 0x8b, 0x57)));
}
QIcon application() {
    return tray();
}

} // namespace MainGlyphs
