/*
 * Reads formatting back out of a QTextDocument filled by the RTF reader and prints it as short
 * key=value text for tests to compare. describe finds the first occurrence of the anchor in the
 * raw text. It takes the character format of the fragment covering that position and the block
 * holding it, then turns each requested key into one token through the helpers above it.
 * tableProperty uses a cursor at the same position to find the enclosing table and cell. pictures
 * walks every fragment in block order and pairs each image format's display size with the size of
 * the image resource it names.
 */
#include "tests/rtf_reader/rtf_probe.h"

#include "rtf_reader/rtf_reader.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

namespace rtf_probe {

namespace {

// Scans the fragments of the block containing position for the one covering it; when none does, as
// at a block's closing separator, a default format with no properties is returned.
QTextCharFormat charFormatAt(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    return {};
}

// AlignHCenter is tested first, so a value carrying both centre and another horizontal bit reports
// center; a value with none of the three bits, AlignLeft or no alignment at all, reports left.
QString alignment(Qt::Alignment a) {
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// A list item's style: the list's, or the one a labelled item carries.
QString listStyle(const QTextBlock& block) {
    // A real QTextList wins over the label property, so a block that is in a list and also carries
    // kRtfListLabelStyle reports the list's style.
    int style = QTextListFormat::ListStyleUndefined;
    if (block.textList())
        style = block.textList()->format().style();
    else if (block.blockFormat().hasProperty(kRtfListLabelStyle))
        style = block.blockFormat().intProperty(kRtfListLabelStyle);
    else
        return QStringLiteral("none");
    switch (style) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("disc");
    case QTextListFormat::ListCircle:
        return QStringLiteral("circle");
    case QTextListFormat::ListSquare:
        return QStringLiteral("square");
    case QTextListFormat::ListDecimal:
        return QStringLiteral("decimal");
    case QTextListFormat::ListLowerAlpha:
        return QStringLiteral("lower-alpha");
    case QTextListFormat::ListUpperAlpha:
        return QStringLiteral("upper-alpha");
    case QTextListFormat::ListLowerRoman:
        return QStringLiteral("lower-roman");
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("upper-roman");
    // ListStyleUndefined and any value outside the named styles, such as an out-of-range label
    // property, print as other.
    default:
        return QStringLiteral("other");
    }
}

// The item's number as the reader sees it: drawn by the list, or the
// label text before the tab.
QString itemNumber(const QTextBlock& block) {
    // itemText gives the marker as the list draws it for this block, e.g. 2. for the second item;
    // trimmed drops surrounding spaces.
    if (block.textList())
        return block.textList()->itemText(block).trimmed();
    // Text up to the first tab; a labelled block with no tab gives its whole text, since section
    // returns the entire string when the separator is absent.
    if (block.blockFormat().hasProperty(kRtfListLabelStyle))
        return block.text().section(u'\t', 0, 0);
    return QStringLiteral("none");
}

QString colour(const QTextCharFormat& format, QTextFormat::Property property) {
    // An unset brush prints as - rather than as a default colour, so tests can tell no colour from
    // black.
    if (!format.hasProperty(property))
        return QStringLiteral("-");
    // name() gives the #rrggbb form, leaving out alpha.
    return format.brushProperty(property).color().name();
}

QString number(qreal value) {
    // At most six significant digits, so 2000/15 prints as 133.333, 1000/30 as 33.3333, and whole
    // values such as 48 without a decimal point.
    return QString::number(value, 'g', 6);
}

// The table around a position and the cell there, in the probe's terms.
QString tableProperty(const QTextDocument& document, int position, const QString& key) {
    // QTextCursor takes a non-const document; here it is only positioned and asked for its table.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position);
    const QTextTable* table = cursor.currentTable();
    // Outside a table every table key answers key=none, e.g. cell=none or widths=none.
    if (!table)
        return key + QStringLiteral("=none");
    // For a spanned cell, row and column are those of its top-left corner, whatever part of the
    // span position falls in.
    const QTextTableCell cell = table->cellAt(position);
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    QStringList values;
    if (key == u"table") {
        values << QStringLiteral("%1x%2").arg(table->rows()).arg(table->columns());
    } else if (key == u"cell") {
        values << QStringLiteral("%1,%2").arg(cell.row()).arg(cell.column());
    } else if (key == u"span") {
        values << QStringLiteral("%1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
    } else if (key == u"widths") {
        // One value per column constraint, in column order; only fixed lengths print a number,
        // percentage or variable widths print -.
        for (const QTextLength& width : table->format().columnWidthConstraints())
            values << (width.type() == QTextLength::FixedLength ? number(width.rawValue())
                                                                : QStringLiteral("-"));
    } else if (key == u"borders") {
        // Order top, left, bottom, right, matching the borders=T,L,B,R form tests write.
        for (qreal width :
             {format.topBorder(), format.leftBorder(), format.bottomBorder(), format.rightBorder()})
            values << number(width);
    } else if (key == u"blocks") {
        int blocks = 0;
        // The frame iterator stops at this cell's own blocks and at child frames; at a child frame
        // currentBlock is invalid, so paragraphs inside a nested table are not counted.
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it)
            blocks += it.currentBlock().isValid();
        values << QString::number(blocks);
    } else if (key == u"shade") {
        values << colour(format, QTextFormat::BackgroundBrush);
    }
    // A key matching none of the branches gives key= with nothing after it; describe only passes
    // the seven keys handled here.
    return key + u'=' + values.join(u',');
}

} // namespace

QString describe(const QTextDocument& document, const QString& anchor, const QString& want) {
    // toRawText keeps one character per document position, paragraph separators included, so the
    // index found here is usable as a document position.
    const int position = document.toRawText().indexOf(anchor);
    if (position < 0)
        return QStringLiteral("<no \"%1\" in the text>").arg(anchor);
    const QTextCharFormat chars = charFormatAt(document, position);
    const QTextBlock block = document.findBlock(position);
    const QTextBlockFormat para = block.blockFormat();

    QStringList have;
    // Items are split on spaces and answered one by one in the same order, so a matching document
    // echoes want exactly.
    for (const QString& item : want.split(u' ', Qt::SkipEmptyParts)) {
        // Only the part before = picks the property; the expected value after it is ignored and
        // the actual one is printed.
        const QString key = item.section(u'=', 0, 0);
        const auto flag = [&](const QString& name, bool on) { have << (on ? name : u'-' + name); };
        // b and -b ask the same question: the answer is b or -b by the text's weight, bold meaning
        // any weight from QFont::Bold upward.
        if (key == u"b" || key == u"-b")
            flag(QStringLiteral("b"), chars.fontWeight() >= QFont::Bold);
        else if (key == u"i" || key == u"-i")
            flag(QStringLiteral("i"), chars.fontItalic());
        else if (key == u"u" || key == u"-u")
            flag(QStringLiteral("u"), chars.fontUnderline());
        else if (key == u"s" || key == u"-s")
            flag(QStringLiteral("s"), chars.fontStrikeOut());
        else if (key == u"pt")
            have << u"pt=" + (chars.hasProperty(QTextFormat::FontPointSize)
                                  ? number(chars.fontPointSize())
                                  : QStringLiteral("-"));
        else if (key == u"fg")
            have << u"fg=" + colour(chars, QTextFormat::ForegroundBrush);
        else if (key == u"bg")
            have << u"bg=" + colour(chars, QTextFormat::BackgroundBrush);
        else if (key == u"family")
            have << u"family=" +
                        (chars.fontFamilies().toStringList().value(0, QStringLiteral("-")));
        else if (key == u"align")
            have << u"align=" + alignment(para.alignment());
        else if (key == u"li")
            have << u"li=" + number(para.leftMargin());
        else if (key == u"ri")
            have << u"ri=" + number(para.rightMargin());
        else if (key == u"fi")
            have << u"fi=" + number(para.textIndent());
        else if (key == u"sb")
            have << u"sb=" + number(para.topMargin());
        else if (key == u"sa")
            have << u"sa=" + number(para.bottomMargin());
        else if (key == u"list")
            have << u"list=" + listStyle(block);
        else if (key == u"num") // the item's marker as the list draws it
            have << u"num=" + itemNumber(block);
        else if (key == u"level")
            have << u"level=" +
                        QString::number(block.textList() ? block.textList()->format().indent() : 0);
        else if (key == u"table" || key == u"cell" || key == u"span" || key == u"widths" ||
                 key == u"borders" || key == u"blocks" || key == u"shade")
            have << tableProperty(document, position, key);
        else if (key == u"mark")
            have << u"mark=" + (block.charFormat().hasProperty(QTextFormat::FontPointSize)
                                    ? number(block.charFormat().fontPointSize())
                                    : QStringLiteral("-"));
        else
            have << u"<unknown " + item + u'>';
    }
    return have.join(u' ');
}

// Visits every fragment of every block in document order; only image fragments are collected.
QList<Picture> pictures(const QTextDocument& document) {
    QList<Picture> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            // A name with no resource behind it gives an empty QVariant, whose image is null with
            // an empty size, which tests use to spot a missing picture.
            const QVariant resource =
                document.resource(QTextDocument::ImageResource, QUrl(image.name()));
            // The display size is the format's width and height, 0 when the format sets none.
            found.append({QSizeF(image.width(), image.height()), resource.value<QImage>().size()});
        }
    }
    return found;
}

} // namespace rtf_probe
