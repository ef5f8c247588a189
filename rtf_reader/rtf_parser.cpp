#include "rtf_reader/rtf_parser.h"

#include <QTextDocument>

RtfParser::RtfParser(QTextDocument* document)
    : m_writer(document) {
    m_groups.emplace_back();
}

void RtfParser::parse(QByteArrayView data) {
    // A document is one group; whatever follows its closing brace is not
    // part of it. Input that is not a group is read as text.
    const QByteArrayView body = data.trimmed();
    const bool documentGroup = body.startsWith('{');
    m_documentGroup = documentGroup;
    RtfTokenizer tokens(body);
    for (;;) {
        const RtfToken t = tokens.next();
        if (t.kind == RtfToken::End)
            break;
        if (documentGroup && m_groups.size() == 1 && m_skipDepth == 0 &&
            t.kind != RtfToken::GroupStart)
            continue;
        if (!token(t) && documentGroup)
            break;
    }
    finish();
}

bool RtfParser::token(const RtfToken& t) {
    if (m_skipDepth > 0) {
        if (t.kind == RtfToken::GroupStart)
            ++m_skipDepth;
        else if (t.kind == RtfToken::GroupEnd)
            --m_skipDepth;
        return true;
    }
    if (t.kind == RtfToken::GroupStart || t.kind == RtfToken::GroupEnd) {
        // The fallback of a \uN never reaches past its group.
        m_pendingSkip = 0;
        if (t.kind == RtfToken::GroupStart)
            startGroup();
        else
            return endGroup();
        return true;
    }
    if (m_pendingSkip > 0) {
        // Each fallback byte, escape or control word counts as one character.
        if (t.kind != RtfToken::Text) {
            --m_pendingSkip;
            return true;
        }
        const qsizetype dropped = qMin<qsizetype>(m_pendingSkip, t.name.size());
        m_pendingSkip -= static_cast<int>(dropped);
        text(t.name.sliced(dropped));
        return true;
    }
    switch (t.kind) {
    case RtfToken::Word:
        controlWord(t);
        break;
    case RtfToken::Symbol:
        symbol(t.symbol);
        break;
    case RtfToken::HexByte: {
        const char byte = static_cast<char>(t.byte);
        text(QByteArrayView(&byte, 1));
        break;
    }
    case RtfToken::Text:
        text(t.name);
        break;
    case RtfToken::Binary:
        if (top().destination == Destination::Picture)
            m_picture.appendBinary(t.name);
        break;
    default:
        break;
    }
    return true;
}

void RtfParser::startGroup() {
    m_starred = false;
    if (m_groups.size() > kMaxDepth) {
        m_skipDepth = 1;
        return;
    }
    m_groups.push_back(top());
}

bool RtfParser::endGroup() {
    m_starred = false;
    if (m_groups.size() == 1)
        return false; // a brace that closes nothing: the document is over
    if (m_groups.size() == 2 && m_documentGroup) {
        // The document's own group closes: its last paragraph keeps the
        // properties in force at this point. (Text that is not a group has
        // no such group: its groups close like any other, and it ends only
        // where the input does, since nothing may be written after finish.)
        finish();
        m_groups.pop_back();
        return false;
    }
    const Group closed = top();
    m_groups.pop_back();
    Group& parent = top();
    if (closed.destination == parent.destination)
        return true;
    switch (closed.destination) {
    case Destination::FontTable:
        m_fonts.endFont(m_ansiCodepage);
        break;
    case Destination::Picture:
        finishPicture();
        break;
    case Destination::ListLabel:
        // A label makes its paragraph a list item. It holds for the
        // paragraph, not the group: Word puts \pard after it.
        m_labelPending = true;
        break;
    case Destination::ListProps:
        parent.para.list = closed.para.list;
        break;
    case Destination::ListTable:
        m_listTable.end();
        break;
    case Destination::LevelText:
        m_listTable.setLevelText(m_levelText);
        break;
    case Destination::ListPrefix:
        // Before a bullet it is the bullet itself, which the style draws.
        parent.para.list.label.prefix = m_levelText;
        break;
    case Destination::ListSuffix:
        parent.para.list.label.suffix = m_levelText;
        break;
    default:
        break;
    }
    return true;
}

void RtfParser::skipGroup() {
    // The group was opened just before; drop it and everything in it.
    if (m_groups.size() > 1)
        m_groups.pop_back();
    m_skipDepth = 1;
}

void RtfParser::setDestination(Destination destination) {
    top().destination = destination;
    switch (destination) {
    case Destination::Picture:
        m_picture.reset();
        break;
    case Destination::ListLabel:
        m_labelKind = 0;
        break;
    case Destination::LevelText:
    case Destination::ListPrefix:
    case Destination::ListSuffix:
        m_levelText.clear();
        break;
    default:
        break;
    }
}

void RtfParser::syncFormat() {
    if (m_formatApplied && top().chars == m_appliedChars)
        return;
    const RtfCharProps& chars = top().chars;
    const RtfFontTable::Font* font = m_fonts.font(chars.font >= 0 ? chars.font : m_defaultFont);
    m_writer.setCharFormat(rtfCharFormat(chars, font ? font->family : QString(),
                                         m_colors.color(chars.foreground),
                                         m_colors.color(chars.background)));
    m_appliedChars = chars;
    m_formatApplied = true;
}

bool RtfParser::writable() {
    if (top().destination != Destination::Text || top().chars.hidden)
        return false;
    placeInTable();
    syncFormat();
    return true;
}

int RtfParser::codepage() const {
    const int number = top().chars.font >= 0 ? top().chars.font : m_defaultFont;
    const RtfFontTable::Font* font = m_fonts.font(number);
    return font && font->codepage > 0 ? font->codepage : m_ansiCodepage;
}

void RtfParser::text(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    switch (top().destination) {
    case Destination::Text:
        if (writable())
            m_writer.appendBytes(bytes, codepage());
        break;
    case Destination::FontTable:
        m_fonts.appendText(bytes, m_ansiCodepage);
        break;
    case Destination::ColorTable:
        m_colors.appendText(bytes);
        break;
    case Destination::Picture:
        m_picture.appendHex(bytes);
        break;
    case Destination::ListLabel:
        for (char c : bytes) {
            if (m_labelKind == 0 && c != ' ')
                m_labelKind = c >= '0' && c <= '9' ? 1 : 2;
            // The label's leading number; capped so digits cannot overflow it.
        }
        break;
    case Destination::LevelText:
    case Destination::ListPrefix:
    case Destination::ListSuffix:
        // A level's text is a length, placeholders and a character or two.
        if (m_levelText.size() < 64)
            m_levelText += QString::fromLatin1(bytes.first(qMin<qsizetype>(bytes.size(), 64)));
        break;
    case Destination::ListProps:
    case Destination::ListTable:
    case Destination::NestedRowProps:
        break;
    }
}

void RtfParser::character(QChar c) {
    if (top().destination == Destination::ListLabel && m_labelKind == 0)
        m_labelKind = c.isDigit() ? 1 : 2;
    if (writable())
        m_writer.appendChar(c);
}

void RtfParser::unicode(int32_t value) {
    // \uN is a signed 16-bit number; anything outside that is broken.
    if (value < 0 && value >= -32768)
        value += 65536;
    const char16_t unit =
        value >= 0 && value <= 0xFFFF ? static_cast<char16_t>(value) : char16_t(0xFFFD);
    if (top().destination == Destination::ListLabel && m_labelKind == 0)
        m_labelKind = unit >= u'0' && unit <= u'9' ? 1 : 2;
    if ((top().destination == Destination::LevelText ||
         top().destination == Destination::ListPrefix ||
         top().destination == Destination::ListSuffix) &&
        m_levelText.size() < 64)
        m_levelText += QChar(unit);
    if (writable())
        m_writer.appendUtf16(unit);
    m_pendingSkip = top().unicodeSkip;
}

void RtfParser::symbol(char c) {
    m_starred = c == '*';
    switch (c) {
    case '~':
        character(QChar(0x00A0)); // non-breaking space
        break;
    case '-':
        character(QChar(0x00AD)); // optional hyphen
        break;
    case '_':
        character(QChar(0x2011)); // non-breaking hyphen
        break;
    default:
        break;
    }
}

void RtfParser::finishPicture() {
    const QImage image = m_picture.image();
    if (!image.isNull() && writable())
        m_writer.insertImage(image, m_picture.displaySize(image.size()));
    m_picture.reset();
}

void RtfParser::finish() {
    if (m_finished)
        return;
    m_finished = true;
    // Input that ends inside groups still shows what it held: the open
    // groups close as if their braces were there, and the last paragraph is
    // laid out with the properties of the innermost text.
    auto text = m_groups.rbegin();
    while (text != m_groups.rend() && text->destination != Destination::Text)
        ++text;
    const RtfParaProps last = text != m_groups.rend() ? text->para : RtfParaProps();
    while (m_groups.size() > 2)
        endGroup();
    m_writer.finish(paragraphProps(last));
}

RtfParaProps RtfParser::paragraphProps(const RtfParaProps& para) {
    RtfParaProps props = para;
    RtfListProps& list = props.list;
    // The list table says how an \ls list labels its items; the older \pn
    // words say it themselves; failing both, the label written before the
    // paragraph shows whether it counts.
    const RtfListLevel* level = list.id > 0 ? m_listTable.level(list.id, list.level) : nullptr;
    if (level) {
        list.on = level->style != QTextListFormat::ListStyleUndefined;
        list.label = *level;
    } else if (!list.fromPn && (m_labelPending || list.on)) {
        list.on = true;
        list.label = RtfListLevel();
        list.label.style = m_labelPending && m_labelKind == 1
                               ? QTextListFormat::ListDecimal
                               : rtfBulletStyle(QString(), list.level);
    }
    m_labelPending = false;
    return props;
}
