/*
 * Handles the list words. listTableWord passes list-table words to m_listTable, and only while the
 * current group is in the list table; outside it, it returns false, so controlWord goes on to the
 * other handlers. pnWord sets the older \pn list properties on the current group's paragraph, and
 * it is reached through paraWord's default case.
 */
#include "rtf_reader/rtf_parser.h"

// The words of lists: the list table's, and the older \pn ones that a
// paragraph carries itself.

bool RtfParser::listTableWord(RtfKeyword keyword, const RtfToken& t) {
    if (top().destination != Destination::ListTable)
        return false;
    switch (keyword) {
    case RtfKeyword::List:
        m_listTable.startList();
        return true;
    case RtfKeyword::ListId:
        m_listTable.setListId(t.param);
        return true;
    case RtfKeyword::ListLevelDef:
        m_listTable.startLevel();
        return true;
    case RtfKeyword::LevelNfc:
        m_listTable.setLevelNfc(t.param);
        return true;
    case RtfKeyword::LevelStart:
        m_listTable.setLevelStart(t.param);
        return true;
    case RtfKeyword::ListOverrideDef:
        m_listTable.startOverride();
        return true;
    // Inside the list table this word gives an override its \ls number; elsewhere paraWord reads
    // it as the paragraph's list.
    case RtfKeyword::ListOverride:
        m_listTable.setOverrideNumber(t.param);
        return true;
    default:
        return false;
    }
}

bool RtfParser::pnWord(RtfKeyword keyword, const RtfToken& t) {
    RtfListProps& list = top().para.list;
    // Every \pn style word marks the paragraph as a list item whose style came from \pn, so
    // paragraphProps keeps that style instead of using the list table or a written label.
    const auto numbered = [&list](QTextListFormat::Style style) {
        list.on = list.fromPn = true;
        list.label.style = style;
        return true;
    };
    switch (keyword) {
    case RtfKeyword::ListBullet:
        return numbered(rtfBulletStyle(QString(), list.level));
    case RtfKeyword::ListBody:
        // A numbered item; \pndec, \pnlcltr and the like say how, in either order.
        if (list.fromPn && list.label.style != QTextListFormat::ListDisc &&
            list.label.style != QTextListFormat::ListCircle &&
            list.label.style != QTextListFormat::ListSquare)
            return numbered(list.label.style);
        // A \pn numbered style set before this word is kept: \pnlcltr and then this word stay
        // lower alpha. A bullet, or no earlier \pn style, becomes decimal, and a later style word
        // overrides it.
        return numbered(QTextListFormat::ListDecimal);
    case RtfKeyword::ListDecimal:
        return numbered(QTextListFormat::ListDecimal);
    case RtfKeyword::ListUpperRoman:
        return numbered(QTextListFormat::ListUpperRoman);
    case RtfKeyword::ListLowerRoman:
        return numbered(QTextListFormat::ListLowerRoman);
    case RtfKeyword::ListUpperAlpha:
        return numbered(QTextListFormat::ListUpperAlpha);
    case RtfKeyword::ListLowerAlpha:
        return numbered(QTextListFormat::ListLowerAlpha);
    case RtfKeyword::ListLevelN:
        list.level =
            qBound(1, t.param, RtfListTable::kLevels) - 1; // clamped first: \pnlvl-2147483648
        // This word also resets the style to decimal, so a style word must follow it to change
        // that.
        return numbered(QTextListFormat::ListDecimal);
    case RtfKeyword::ListStart:
        // The start number is set without turning the list on.
        list.label.start = t.param;
        return true;
    default:
        return false;
    }
}
