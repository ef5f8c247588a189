#include "rtf_reader/rtf_parser.h"

namespace {

// Lengths beyond any page are malformed; keeping them in range keeps the
// arithmetic on them sound.
constexpr int kMaxTwips = 31680; // 22 inches
// Tab stops kept per paragraph; any later \tx is dropped.
constexpr int kMaxTabStops = 64;

int twips(const RtfToken& t) {
    return qBound(-kMaxTwips, t.param, kMaxTwips);
}

// \b, \i and the like: on without a number or with any number but 0.
bool toggle(const RtfToken& t) {
    // \b and \b1 turn bold on, and so does \b2; only \b0 turns it off.
    return !t.hasParam || t.param != 0;
}

} // namespace

void RtfParser::controlWord(const RtfToken& t) {
    const RtfKeyword keyword = rtfKeyword(t.name);
    // Clearing the flag here means a \* affects only the word right after it.
    const bool starred = std::exchange(m_starred, false);
    // Known destinations are handled before the \* check, so they are read even when starred.
    switch (keyword) {
    case RtfKeyword::FontTable:
        return setDestination(Destination::FontTable);
    case RtfKeyword::ColorTable:
        return setDestination(Destination::ColorTable);
    case RtfKeyword::Picture:
        return setDestination(Destination::Picture);
    case RtfKeyword::ListLabel:
        return setDestination(Destination::ListLabel);
    case RtfKeyword::ListProps:
        return setDestination(Destination::ListProps);
    case RtfKeyword::ListTable:
    case RtfKeyword::ListOverrideTable:
        return setDestination(Destination::ListTable);
    case RtfKeyword::LevelText:
        // \leveltext outside the list table is dropped along with its whole group.
        if (top().destination != Destination::ListTable)
            return skipGroup();
        return setDestination(Destination::LevelText);
    case RtfKeyword::ListPrefix:
        return setDestination(Destination::ListPrefix);
    case RtfKeyword::ListSuffix:
        return setDestination(Destination::ListSuffix);
    case RtfKeyword::Field:
    case RtfKeyword::FieldResult:
    case RtfKeyword::ShapePicture:
        return; // their content is ordinary text
    case RtfKeyword::SkippedDestination:
        return skipGroup();
    case RtfKeyword::NestTableProps:
        return setDestination(Destination::NestedRowProps);
    default:
        break;
    }
    // Inside \nesttableprops every word except \nestrow is ignored, \cellx and \trowd included, so
    // the outer row definition stays as it was.
    if (top().destination == Destination::NestedRowProps) {
        // The nested row's own definition; the outer row keeps its own.
        if (keyword == RtfKeyword::NestRow)
            breakWord(keyword);
        return;
    }
    if (starred)
        return skipGroup(); // an optional destination we do not know
    if (keyword == RtfKeyword::Unicode)
        return unicode(t.param);
    // The order matters: listTableWord comes first so that \ls inside the list table numbers an
    // override and does not set the paragraph's list.
    if (listTableWord(keyword, t) || headerWord(keyword, t) || tableWord(keyword, t) ||
        rowWord(keyword, t) || charWord(keyword, t) || paraWord(keyword, t) ||
        pictureWord(keyword, t))
        return;
    // Words that no handler knows reach breakWord, which returns false for them, and they are
    // ignored.
    breakWord(keyword);
}

bool RtfParser::headerWord(RtfKeyword keyword, const RtfToken& t) {
    switch (keyword) {
    case RtfKeyword::Ansi:
        m_ansiCodepage = 1252;
        return true;
    case RtfKeyword::Mac:
        m_ansiCodepage = 10000;
        return true;
    case RtfKeyword::Pc:
        m_ansiCodepage = 437;
        return true;
    case RtfKeyword::Pca:
        m_ansiCodepage = 850;
        return true;
    case RtfKeyword::AnsiCodepage:
        // A zero or negative code page is ignored, and the earlier one stays.
        if (t.param > 0)
            m_ansiCodepage = t.param;
        return true;
    case RtfKeyword::DefaultFont:
        m_defaultFont = t.param;
        return true;
    case RtfKeyword::DefaultTab:
        if (t.param > 0)
            m_writer.setDefaultTab(twipsToPixels(twips(t)));
        return true;
    case RtfKeyword::UnicodeSkip:
        top().unicodeSkip = qMax(0, t.param);
        return true;
    default:
        return false;
    }
}

bool RtfParser::tableWord(RtfKeyword keyword, const RtfToken& t) {
    const Destination destination = top().destination;
    switch (keyword) {
    case RtfKeyword::Font:
        // In the font table each \fN finishes the font read so far and starts a new one; elsewhere
        // it selects the font for the text that follows.
        if (destination == Destination::FontTable) {
            m_fonts.endFont(m_ansiCodepage);
            m_fonts.startFont(t.param);
        } else {
            top().chars.font = t.param;
        }
        return true;
    case RtfKeyword::FontCharset:
        // Outside the tables these words are still claimed, so they never reach a later handler.
        if (destination == Destination::FontTable)
            m_fonts.setCharset(t.param);
        return true;
    case RtfKeyword::FontCodepage:
        if (destination == Destination::FontTable)
            m_fonts.setCodepage(t.param);
        return true;
    case RtfKeyword::Red:
        if (destination == Destination::ColorTable)
            m_colors.setRed(t.param);
        return true;
    case RtfKeyword::Green:
        if (destination == Destination::ColorTable)
            m_colors.setGreen(t.param);
        return true;
    case RtfKeyword::Blue:
        if (destination == Destination::ColorTable)
            m_colors.setBlue(t.param);
        return true;
    default:
        return false;
    }
}

bool RtfParser::charWord(RtfKeyword keyword, const RtfToken& t) {
    RtfCharProps& chars = top().chars;
    switch (keyword) {
    case RtfKeyword::Plain:
        // This resets every character property, the font and colors included, to RtfCharProps'
        // defaults.
        chars = RtfCharProps();
        return true;
    case RtfKeyword::Bold:
        chars.bold = toggle(t);
        return true;
    case RtfKeyword::Italic:
        chars.italic = toggle(t);
        return true;
    case RtfKeyword::Underline:
        chars.underline = toggle(t);
        return true;
    case RtfKeyword::UnderlineNone:
        chars.underline = false;
        return true;
    case RtfKeyword::Strike:
        chars.strike = toggle(t);
        return true;
    case RtfKeyword::Hidden:
        chars.hidden = toggle(t);
        return true;
    case RtfKeyword::Superscript:
        chars.vertical = 1;
        return true;
    case RtfKeyword::Subscript:
        chars.vertical = -1;
        return true;
    case RtfKeyword::NoSuperSub:
        chars.vertical = 0;
        return true;
    case RtfKeyword::FontSize:
        // With no number the size is 0, and 4000 becomes 3276.
        chars.sizeHalfPoints = t.hasParam ? qBound(0, t.param, 3276) : 0;
        return true;
    case RtfKeyword::Foreground:
        chars.foreground = t.param;
        return true;
    case RtfKeyword::Background:
        chars.background = t.param;
        return true;
    default:
        return false;
    }
}

bool RtfParser::paraWord(RtfKeyword keyword, const RtfToken& t) {
    RtfParaProps& para = top().para;
    switch (keyword) {
    case RtfKeyword::ParagraphDefault:
        // This resets the list and the table depth too, so after \pard a paragraph leaves its
        // table unless \intbl comes again.
        para = RtfParaProps();
        return true;
    case RtfKeyword::AlignLeft:
        para.alignment = Qt::AlignLeft;
        return true;
    case RtfKeyword::AlignCenter:
        para.alignment = Qt::AlignHCenter;
        return true;
    case RtfKeyword::AlignRight:
        para.alignment = Qt::AlignRight;
        return true;
    case RtfKeyword::AlignJustify:
        para.alignment = Qt::AlignJustify;
        return true;
    case RtfKeyword::LeftIndent:
        para.leftTwips = twips(t);
        return true;
    case RtfKeyword::RightIndent:
        para.rightTwips = twips(t);
        return true;
    case RtfKeyword::FirstIndent:
        para.firstTwips = twips(t);
        return true;
    case RtfKeyword::SpaceBefore:
        para.beforeTwips = qMax(0, twips(t));
        return true;
    case RtfKeyword::SpaceAfter:
        para.afterTwips = qMax(0, twips(t));
        return true;
    case RtfKeyword::LineSpacing:
        para.lineSpacing = twips(t);
        return true;
    case RtfKeyword::LineMultiple:
        para.lineMultiple = toggle(t);
        return true;
    case RtfKeyword::TabStop:
        if (para.tabStops.size() < kMaxTabStops)
            para.tabStops.append(qMax(0, twips(t)));
        return true;
    case RtfKeyword::ListOverride:
        // \ls0 or a negative number turns the list off and sets the id to 0.
        para.list.on = t.param > 0;
        para.list.id = qMax(0, t.param);
        return true;
    case RtfKeyword::ListLevel:
        para.list.level = qBound(0, t.param, RtfListTable::kLevels - 1);
        return true;
    default:
        // Words that are not paragraph words get a second try as \pn list words.
        return pnWord(keyword, t);
    }
}

bool RtfParser::pictureWord(RtfKeyword keyword, const RtfToken& t) {
    // Outside a picture these words return false and go on to breakWord, which ignores them.
    if (top().destination != Destination::Picture)
        return false;
    switch (keyword) {
    case RtfKeyword::PngBlip:
        m_picture.setFormat(RtfPicture::Format::Png);
        return true;
    case RtfKeyword::JpegBlip:
        m_picture.setFormat(RtfPicture::Format::Jpeg);
        return true;
    case RtfKeyword::OtherBlip:
        m_picture.setFormat(RtfPicture::Format::Unsupported);
        return true;
    case RtfKeyword::PicWidth:
        m_picture.setWidth(t.param);
        return true;
    case RtfKeyword::PicHeight:
        m_picture.setHeight(t.param);
        return true;
    case RtfKeyword::PicGoalWidth:
        m_picture.setGoalWidth(t.param);
        return true;
    case RtfKeyword::PicGoalHeight:
        m_picture.setGoalHeight(t.param);
        return true;
    case RtfKeyword::PicScaleX:
        m_picture.setScaleX(t.param);
        return true;
    case RtfKeyword::PicScaleY:
        m_picture.setScaleY(t.param);
        return true;
    default:
        return false;
    }
}

bool RtfParser::breakWord(RtfKeyword keyword) {
    switch (keyword) {
    case RtfKeyword::Par:
        if (top().destination == Destination::Text) {
            // The paragraph goes into the current cell or after the table, as its table depth
            // says. syncFormat gives the paragraph mark the current format, and paragraphProps
            // uses up any pending list label.
            placeInTable();
            syncFormat();
            m_writer.endParagraph(paragraphProps(top().para));
        }
        return true;
    case RtfKeyword::NestRow:
        // A nested table is read into its outer cell: a paragraph a row,
        // its cells apart by tabs. Tables in a cell are rare in help pages,
        // and it bounds the depth the writer ever handles at one.
        if (top().destination == Destination::Text ||
            top().destination == Destination::NestedRowProps) {
            // The writer's table place is not changed here, so a nested row ends as a plain
            // paragraph in the outer cell.
            syncFormat();
            m_writer.endParagraph(paragraphProps(top().para));
        }
        return true;
    case RtfKeyword::Cell:
        if (top().destination == Destination::Text) {
            // \cell enters the table even when the paragraph has no \intbl.
            m_writer.enterTable(m_rowDef, m_colors);
            syncFormat();
            m_writer.endCell(paragraphProps(top().para));
        }
        return true;
    case RtfKeyword::Row:
        if (top().destination == Destination::Text)
            m_writer.endRow();
        return true;
    case RtfKeyword::Line:
        // Like every character written this way, it is written only in a text destination and when
        // the text is not hidden.
        character(QChar::LineSeparator);
        return true;
    case RtfKeyword::Tab:
    case RtfKeyword::NestCell:
        character(QLatin1Char('\t'));
        return true;
    case RtfKeyword::Bullet:
        character(QChar(0x2022));
        return true;
    case RtfKeyword::LeftQuote:
        character(QChar(0x2018));
        return true;
    case RtfKeyword::RightQuote:
        character(QChar(0x2019));
        return true;
    case RtfKeyword::LeftDoubleQuote:
        character(QChar(0x201C));
        return true;
    case RtfKeyword::RightDoubleQuote:
        character(QChar(0x201D));
        return true;
    case RtfKeyword::EmDash:
        character(QChar(0x2014));
        return true;
    case RtfKeyword::EnDash:
        character(QChar(0x2013));
        return true;
    case RtfKeyword::EmSpace:
        character(QChar(0x2003));
        return true;
    case RtfKeyword::EnSpace:
        character(QChar(0x2002));
        return true;
    default:
        return false;
    }
}
