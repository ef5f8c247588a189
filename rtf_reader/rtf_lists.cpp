/*
 * Turns a document's list table into Qt list styles and item labels. The free functions map a
 * \levelnfc number to a style, pick a bullet shape from a level's text, and draw one item's label
 * as digits, letters or roman numerals. RtfListTable is fed in document order: startList or
 * startOverride first stores the entry read so far, the setters fill in the current one, and end
 * stores the last. level() then resolves an \ls number, through its override, to the list's level,
 * or gives null.
 */
#include "rtf_reader/rtf_lists.h"

namespace {

bool isBullet(QTextListFormat::Style style) {
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

// Letters as Qt's lists count them: a..z, then aa, ab...
QString letters(int number, char16_t first) {
    // The letters are built from the last one back, one base-26 digit per pass with no zero digit:
    // 28 gives 'b', then (27)/26 = 1 gives 'a', so "ab"; 27 gives "aa". A number of 0 or less
    // gives an empty string.
    QString out;
    for (int n = number; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(char16_t(first + (n - 1) % 26)));
    return out;
}

QString roman(int number, bool upper) {
    static constexpr struct {
        int value;
        const char* digits;
    } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                   {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                   {5, "v"},    {4, "iv"},   {1, "i"}};
    QString out;
    // Greedy subtraction from the largest value down, so 1994 gives "m" + "cm" + "xc" + "iv". A
    // number of 0 gives an empty string.
    for (const auto& digit : kDigits) {
        for (; number >= digit.value; number -= digit.value)
            out += QLatin1String(digit.digits);
    }
    return upper ? out.toUpper() : out;
}

// A level's text without its length byte and the ';' that ends it.
QString levelContent(const QString& text) {
    if (text.isEmpty())
        return {};
    const int length = text.front().unicode();
    // A length of 2 before a placeholder, '.' and ';' gives the placeholder and '.'. When the
    // length byte claims as much as the text holds or more, the text up to its last ';' is used
    // instead, or all of it after the first character when there is no ';'.
    if (length < text.size())
        return text.mid(1, length);
    const qsizetype end = text.lastIndexOf(u';');
    return text.mid(1, end > 0 ? end - 1 : -1);
}

} // namespace

QTextListFormat::Style rtfListStyleForNfc(int nfc) {
    switch (nfc) {
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    case 23:
        return QTextListFormat::ListDisc;
    case 255:
        return QTextListFormat::ListStyleUndefined;
    default: // 0 and the many national and ordinal forms, shown as digits
        return QTextListFormat::ListDecimal;
    }
}

// The first known bullet character in the level's text decides the shape. With none, the shape
// cycles by depth: level 0 disc, 1 circle, 2 square, 3 disc again.
QTextListFormat::Style rtfBulletStyle(const QString& levelText, int level) {
    for (QChar c : levelContent(levelText)) {
        switch (c.unicode()) {
        case u'o':
        case 0x25E6: // white bullet
        case 0x25CB: // white circle
            return QTextListFormat::ListCircle;
        case 0x00A7: // Wingdings' square, read through the ANSI code page
        case 0xF0A7: // the same as a symbol font's private character
        case 0x25AA:
        case 0x25A0:
            return QTextListFormat::ListSquare;
        case 0x2022:
        case 0x00B7:
        case 0xF0B7:
            return QTextListFormat::ListDisc;
        default:
            break;
        }
    }
    static constexpr QTextListFormat::Style kByLevel[] = {
        QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
    return kByLevel[level % 3];
}

// An upper-roman level with an empty prefix, the default "." suffix and number 4 gives "IV.". A
// bullet style gives U+2022 alone, without prefix or suffix.
QString rtfListLabel(const RtfListLevel& level, int number) {
    QString text;
    switch (level.style) {
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        if (number > 0)
            text = letters(number, level.style == QTextListFormat::ListLowerAlpha ? u'a' : u'A');
        break;
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        if (number > 0 && number < 5000)
            text = roman(number, level.style == QTextListFormat::ListUpperRoman);
        break;
    default:
        if (isBullet(level.style))
            return QString(QChar(0x2022));
        break;
    }
    // Letters for 0 or less, roman numerals for 0 or 5000 and above, and every other style,
    // ListStyleUndefined included, fall back to decimal digits.
    if (text.isEmpty())
        text = QString::number(number);
    return level.prefix + text + level.suffix;
}

void RtfListTable::startList() {
    // The list or override read so far is stored before its state is reset.
    commit();
    m_list = List();
    m_listId = 0;
    m_level = -1;
    m_inOverride = false;
}

void RtfListTable::setListId(int id) {
    // The same word sets the target list of an override, or the list's own id.
    if (m_inOverride)
        m_overrideList = id;
    else
        m_listId = id;
}

void RtfListTable::startLevel() {
    if (m_inOverride)
        return; // an override's own levels (\lfolevel) are not read
    // Levels past the ninth leave m_level at kLevels, where every setter ignores them, and defined
    // stays at 9.
    m_level = qMin(m_level + 1, kLevels);
    if (m_level < kLevels)
        m_list.defined = m_level + 1;
}

void RtfListTable::setLevelNfc(int nfc) {
    if (m_level >= 0 && m_level < kLevels && !m_inOverride)
        m_list.levels[m_level].style = rtfListStyleForNfc(nfc);
}

void RtfListTable::setLevelStart(int start) {
    if (m_level >= 0 && m_level < kLevels && !m_inOverride)
        m_list.levels[m_level].start = start;
}

void RtfListTable::setLevelText(const QString& text) {
    if (m_level < 0 || m_level >= kLevels || m_inOverride)
        return;
    RtfListLevel& level = m_list.levels[m_level];
    // The bullet check sees only a \levelnfc read earlier in the same level; for a bullet the text
    // picks the shape, not a prefix or suffix.
    if (isBullet(level.style)) {
        level.style = rtfBulletStyle(text, m_level);
        return;
    }
    // Placeholders stand for the numbers of this level and those above it
    // ("1.2."); a list draws only its own number, so the text around the
    // last one is kept, and what comes before it only when it is the one.
    const QString content = levelContent(text);
    qsizetype last = -1;
    int placeholders = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i].unicode() < 10) {
            last = i;
            ++placeholders;
        }
    }
    // With no placeholder the level keeps its prefix and suffix unchanged.
    if (last < 0)
        return;
    // Two placeholders with a '.' after each, as in "1.2.", leave an empty prefix and the suffix
    // "."; a single placeholder between '(' and ')' gives the prefix "(" and the suffix ")".
    level.prefix = placeholders == 1 ? content.first(last) : QString();
    level.suffix = content.sliced(last + 1);
}

void RtfListTable::startOverride() {
    // Any list still open is stored first.
    commit();
    m_inOverride = true;
    m_overrideList = 0;
    m_overrideNumber = 0;
}

void RtfListTable::setOverrideNumber(int ls) {
    if (m_inOverride)
        m_overrideNumber = ls;
}

void RtfListTable::end() {
    commit();
    m_inOverride = false;
    m_listId = 0;
    m_overrideNumber = 0;
}

void RtfListTable::commit() {
    if (m_inOverride) {
        // An override is stored only with a positive \ls number. Once a map holds kMaxLists
        // entries nothing more is assigned to it, not even to a key it already has; under that cap
        // a repeated id or number replaces the earlier entry.
        if (m_overrideNumber > 0 && m_overrides.size() < kMaxLists)
            m_overrides[m_overrideNumber] = m_overrideList;
        m_overrideNumber = 0;
    } else if (m_listId != 0 && m_list.defined > 0 && m_lists.size() < kMaxLists) {
        m_lists[m_listId] = m_list;
        m_listId = 0;
    }
}

const RtfListLevel* RtfListTable::level(int ls, int level) const {
    const auto override = m_overrides.find(ls);
    if (override == m_overrides.end())
        return nullptr;
    const auto list = m_lists.find(override->second);
    // Levels the list never defined count as undefined, even though the array has a default entry
    // for them.
    if (list == m_lists.end() || level < 0 || level >= list->second.defined)
        return nullptr;
    return &list->second.levels[level];
}
