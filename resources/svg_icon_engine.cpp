/*
 * An icon engine that renders SVG only when a size is asked for, and keeps each result in m_drawn
 * keyed by pixel side and look. paint works out the device scale and goes through scaledPixmap to
 * pixmap. pixmap picks a file with drawingFor, renders it through renderSvgPicture and caches the
 * picture.
 */
#include "resources/svg_icon_engine.h"

#include "app/startup_trace.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace halvecor {

namespace {

// More sizes than any one icon is shown at; past it the kept ones are dropped
// rather than letting a caller that asks for ever new sizes grow the cache.
constexpr qsizetype kMaxKept = 24;

} // namespace

SvgIconEngine::SvgIconEngine(QList<Drawing> drawings, QList<QSize> sizes, bool ownDisabledLook)
    : m_drawings(std::move(drawings))
    , m_sizes(std::move(sizes))
    , m_ownDisabledLook(ownDisabledLook) {}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                          QIcon::State state) {
    // Painting to a device uses that device's ratio; without a device, the application's ratio
    // stands in.
    const qreal scale =
        painter->device() ? painter->device()->devicePixelRatioF() : qGuiApp->devicePixelRatio();
    const QSize logical = actualSize(rect.size(), mode, state);
    // A 20 × 30 rect at scale 2 gives a logical 20 × 20 square and a 40 × 40 pixel picture.
    QPixmap picture = scaledPixmap(logical * scale, mode, state, scale);
    picture.setDevicePixelRatio(scale);
    // Centres the square in the rect: in that example the square sits 5 pixels down.
    const QRect target(rect.x() + (rect.width() - logical.width()) / 2,
                       rect.y() + (rect.height() - logical.height()) / 2, logical.width(),
                       logical.height());
    painter->drawPixmap(target, picture);
}

QSize SvgIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    const int side = std::min(size.width(), size.height());
    // An empty or negative size gives an empty QSize, for which pixmap returns a null pixmap.
    return side > 0 ? QSize(side, side) : QSize();
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    const QSize pixels = actualSize(size, mode, state);
    if (pixels.isEmpty())
        return {};
    const SvgLook look = lookFor(mode);
    // The width alone identifies the size, because the picture is square.
    const QPair<int, int> key(pixels.width(), static_cast<int>(look));
    if (const auto kept = m_drawn.constFind(key); kept != m_drawn.cend())
        return *kept;

    const StartupPhase phase("pictures");
    QSvgRenderer renderer(drawingFor(pixels.width()));
    QPixmap picture = QPixmap::fromImage(renderSvgPicture(renderer, pixels, look));
    // Once 24 sizes are kept, the whole cache is dropped before the new picture goes in.
    if (m_drawn.size() >= kMaxKept)
        m_drawn.clear();
    m_drawn.insert(key, picture);
    return picture;
}

QPixmap SvgIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                    qreal) {
    // QIcon asks in device pixels and sets the picture's ratio itself.
    return pixmap(size, mode, state);
}

QList<QSize> SvgIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return m_sizes;
}

QString SvgIconEngine::key() const {
    return QStringLiteral("halvecor-svg");
}

QIconEngine* SvgIconEngine::clone() const {
    return new SvgIconEngine(*this);
}

SvgLook SvgIconEngine::lookFor(QIcon::Mode mode) const {
    // Without ownDisabledLook, every mode shows the normal drawing, the disabled mode included.
    return m_ownDisabledLook && mode == QIcon::Disabled ? SvgLook::Disabled : SvgLook::Normal;
}

QString SvgIconEngine::drawingFor(int pixels) const {
    for (const Drawing& drawing : m_drawings) {
        // Drawings are tried in order, and the first whose limit reaches the size wins.
        if (pixels <= drawing.upToPixels)
            return drawing.path;
    }
    // Past every limit the last drawing serves, and an empty list yields an empty path.
    return m_drawings.isEmpty() ? QString() : m_drawings.last().path;
}

} // namespace halvecor
