/*
 * Turns the character and paragraph properties a group holds into Qt formats. rtfCharFormat always
 * sets weight, italic, underline and strike-out, so its result replaces those rather than
 * inheriting them; font family, size, vertical alignment and colours are set only when given.
 * rtfBlockFormat converts every length from twips to pixels and, for list paragraphs, leaves the
 * bullet's room to the list's own indent.
 */
#include "rtf_reader/rtf_state.h"

#include <QFont>

QTextCharFormat rtfCharFormat(const RtfCharProps& props, const QString& family,
                              const QColor& foreground, const QColor& background) {
    QTextCharFormat format;
    if (!family.isEmpty())
        format.setFontFamilies({family});
    if (props.sizeHalfPoints > 0)
        format.setFontPointSize(props.sizeHalfPoints / 2.0);
    format.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(props.italic);
    format.setFontUnderline(props.underline);
    format.setFontStrikeOut(props.strike);
    if (props.vertical > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (props.vertical < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (foreground.isValid())
        format.setForeground(foreground);
    if (background.isValid())
        format.setBackground(background);
    return format;
}

QTextBlockFormat rtfBlockFormat(const RtfParaProps& props, qreal listIndentWidth) {
    QTextBlockFormat format;
    format.setAlignment(props.alignment);
    format.setRightMargin(twipsToPixels(props.rightTwips));
    format.setTopMargin(twipsToPixels(props.beforeTwips));
    format.setBottomMargin(twipsToPixels(props.afterTwips));
    if (props.list.on) {
        // The list puts the bullet in its own indent; the paragraph's text
        // starts where the RTF's left indent puts it.
        const qreal listIndent = (props.list.level + 1) * listIndentWidth;
        // At level 1 with an indent width of 40, a left indent of 1440 twips (96 px) leaves 96 -
        // 80 = 16 px; a smaller indent clamps to 0, and the first-line indent is not applied.
        format.setLeftMargin(qMax(0.0, twipsToPixels(props.leftTwips) - listIndent));
    } else {
        format.setLeftMargin(twipsToPixels(props.leftTwips));
        format.setTextIndent(twipsToPixels(props.firstTwips));
    }
    // Zero leaves the block at Qt's default line height.
    if (props.lineSpacing != 0) {
        // With \slmult, \sl 240 is single spacing: 240*100/240 = 100 percent, and 360 gives 150
        // percent.
        if (props.lineMultiple && props.lineSpacing > 0)
            format.setLineHeight(props.lineSpacing * 100.0 / 240.0,
                                 QTextBlockFormat::ProportionalHeight);
        else if (props.lineSpacing > 0)
            format.setLineHeight(twipsToPixels(props.lineSpacing), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(twipsToPixels(-props.lineSpacing), QTextBlockFormat::FixedHeight);
    }
    if (!props.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        // Each stop becomes a left tab at its pixel position, so 720 twips is 48 px.
        for (int twips : props.tabStops)
            tabs.append(QTextOption::Tab(twipsToPixels(twips), QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    return format;
}
