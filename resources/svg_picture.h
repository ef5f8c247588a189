#pragma once

#include <QImage>
#include <QSize>

class QSvgRenderer;

namespace halvecor {

enum class SvgLook {
    Normal,
    Disabled, // the greyed, faded look of a disabled button's glyph
};

// Draws an SVG picture into an image of exactly `pixels` device pixels,
// transparent where the drawing is not. The program's pictures and the PNGs
// made from them at build time (halvecor_render_svg) come from here, so the
// two agree to the pixel.
QImage renderSvgPicture(QSvgRenderer& renderer, QSize pixels, SvgLook look = SvgLook::Normal);

} // namespace halvecor
