#pragma once

#include "resources/svg_picture.h"

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QString>

namespace halvecor {

// A square icon drawn from SVG when it is first asked for, at the size in
// device pixels it is shown at, so that it stays sharp on a screen of any
// scale; nothing is read or drawn before then. Each size drawn is kept.
class SvgIconEngine final : public QIconEngine {
public:
    // The drawing shown up to `upToPixels` device pixels; the last one of a
    // list shows at any larger size. A small icon may want a simpler drawing.
    struct Drawing {
        QString path;
        int upToPixels = 0;
    };

    // `sizes` are the sizes the icon says it has (a window manager or a tray
    // takes one of each). With ownDisabledLook the disabled mode shows the
    // greyed drawing of a disabled button; otherwise every mode shows the same.
    SvgIconEngine(QList<Drawing> drawings, QList<QSize> sizes, bool ownDisabledLook);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;

private:
    SvgLook lookFor(QIcon::Mode mode) const;
    QString drawingFor(int pixels) const;

    QList<Drawing> m_drawings;
    QList<QSize> m_sizes;
    bool m_ownDisabledLook;
    QHash<QPair<int, int>, QPixmap> m_drawn; // (side in pixels, look) -> picture
};

} // namespace halvecor
