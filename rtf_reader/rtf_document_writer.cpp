#include "rtf_reader/rtf_document_writer.h"

#include "rtf_reader/rtf_reader.h"

#include <QImage>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

RtfDocumentWriter::RtfDocumentWriter(QTextDocument* document)
    : m_document(document)
    , m_cursor(document) {
    setDefaultTab(twipsToPixels(720)); // RTF's default: half an inch
}

void RtfDocumentWriter::setDefaultTab(qreal pixels) {
    QTextOption option = m_document->defaultTextOption();
    option.setTabStopDistance(pixels);
    m_document->setDefaultTextOption(option);
}

void RtfDocumentWriter::setCharFormat(const QTextCharFormat& format) {
    flushText();
    m_format = format;
}

void RtfDocumentWriter::appendBytes(QByteArrayView bytes, int codepage) {
    if (full())
        return;
    if (codepage != m_bytesCodepage)
        flushBytes();
    m_bytesCodepage = codepage;
    for (char c : bytes) {
        // Control characters other than the tab carry nothing to show.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
            m_bytes.append(c);
    }
}

void RtfDocumentWriter::appendUtf16(char16_t unit) {
    if (full())
        return;
    flushBytes();
    m_text.append(QChar(unit));
}

void RtfDocumentWriter::appendChar(QChar c) {
    if (full())
        return;
    flushBytes();
    m_text.append(c);
}

void RtfDocumentWriter::flushBytes() {
    if (m_bytes.isEmpty())
        return;
    m_text.append(m_decoders.decode(m_bytesCodepage, m_bytes));
    m_bytes.clear();
}

void RtfDocumentWriter::flushText() {
    flushBytes();
    if (m_text.isEmpty())
        return;
    // \u pairs make surrogate pairs; a half left alone would be drawn as
    // garbage, so it becomes the replacement character.
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QChar c = m_text[i];
        if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            m_text[i] = QChar::ReplacementCharacter;
    }
    QStringView text = m_text;
    while (text.size() > kMaxBlockChars - m_blockChars) {
        // Past the length a paragraph may have, it goes on in another block,
        // at a space where one is near.
        qsizetype room = kMaxBlockChars - m_blockChars;
        const qsizetype space = text.first(room).lastIndexOf(u' ');
        if (space >= room - kSplitSearch)
            room = space + 1;
        else if (text[room - 1].isHighSurrogate())
            --room;
        m_cursor.insertText(text.first(room).toString(), m_format);
        text = text.sliced(room);
        if (m_pieceStart < 0)
            m_pieceStart = m_cursor.block().position();
        if (full())
            break;
        ++m_paragraphs;
        m_cursor.insertBlock(QTextBlockFormat(), m_format);
        m_blockFormat.reset();
        m_blockChars = 0;
    }
    if (!full()) {
        m_cursor.insertText(text.toString(), m_format);
        m_blockChars += int(text.size());
    }
    m_text.clear();
}

void RtfDocumentWriter::formatBlock(const RtfParaProps& props) {
    flushText();
    if (m_pieceStart < 0)
        return formatParagraph(props);
    // A paragraph split for its length: its first piece is the list item
    // if any, the pieces after it go on at the paragraph's indent.
    const QTextCursor end = m_cursor;
    const QTextBlock first = m_document->findBlock(m_pieceStart);
    RtfParaProps rest = props;
    rest.list.on = false;
    rest.firstTwips = 0;
    const QTextBlockFormat restFormat = rtfBlockFormat(rest, m_document->indentWidth());
    for (QTextBlock block = first.next(); block.isValid() && block.position() <= end.position();
         block = block.next())
        QTextCursor(block).setBlockFormat(restFormat);
    m_cursor = QTextCursor(first);
    formatParagraph(props);
    m_cursor = end;
    m_pieceStart = -1;
}

void RtfDocumentWriter::formatParagraph(const RtfParaProps& props) {
    if (!props.list.on) {
        // A paragraph mostly has the properties of the one before, which its
        // block was made with: setting them again would only cost time.
        const QTextBlockFormat format = rtfBlockFormat(props, m_document->indentWidth());
        if (!m_blockFormat || format != *m_blockFormat)
            m_cursor.setBlockFormat(format);
        m_blockFormat = format;
        m_nextBlockFormat = format;
        // A list without an id ends here; one with an id (\ls) numbers on
        // at its next item.
        m_lists.clear();
        return;
    }
    addListItem(props);
    m_blockFormat.reset(); // it has its list's format now
}

void RtfDocumentWriter::addListItem(const RtfParaProps& props) {
    const RtfListProps& item = props.list;
    // An item ends the deeper levels of its list: they count afresh.
    if (item.id > 0)
        m_namedLists.erase(m_namedLists.upper_bound({item.id, item.level}),
                           m_namedLists.lower_bound({item.id, RtfListTable::kLevels}));
    else
        m_lists.erase(m_lists.upper_bound(item.level), m_lists.end());
    ListRun& run = item.id > 0 ? m_namedLists[{item.id, item.level}] : m_lists[item.level];
    // A level labelled another way starts a list of its own.
    if (!(run.label == item.label))
        run = ListRun{item.label, qBound(0, item.label.start, kMaxListNumber), {}};
    const int number = run.next;
    run.next = number < kMaxListNumber ? number + 1 : number;

    const bool bullet = item.label.style == QTextListFormat::ListDisc ||
                        item.label.style == QTextListFormat::ListCircle ||
                        item.label.style == QTextListFormat::ListSquare;
    // A block formatted again (text joined to a cell's last paragraph) leaves
    // its list here, and Qt deletes a list left without items.
    m_cursor.setBlockFormat(rtfBlockFormat(props, m_document->indentWidth()));
    // Qt touches every item of a list when one is added, so a list is kept
    // to a bounded length.
    const int items = run.list ? run.list->count() : 0;
    if (run.list && items < kMaxListItems && (bullet || items == number - 1)) {
        run.list->add(m_cursor.block());
        return;
    }
    // A QTextList numbers its items from 1 (Qt 6.4 has no start number;
    // an item added only to be hidden would still count, and be read by
    // whoever reads the text). An item numbered otherwise, at the start or
    // past a full list, shows its label as text before a hanging indent, as
    // the word processors' own \listtext does.
    if (!bullet && number != 1)
        return labelItem(props, rtfListLabel(item.label, number));
    QTextListFormat format;
    format.setIndent(item.level + 1);
    format.setStyle(item.label.style);
    if (!bullet) {
        format.setNumberPrefix(item.label.prefix);
        format.setNumberSuffix(item.label.suffix);
    }
    run.list = m_cursor.createList(format);
}

void RtfDocumentWriter::labelItem(const RtfParaProps& props, const QString& label) {
    RtfParaProps text = props;
    text.list.on = false;
    // The label hangs left of the paragraph's indent, a tab taking the text
    // to it; without a hanging indent it gets the room a list would give.
    if (text.firstTwips >= 0) {
        text.leftTwips = qMax(text.leftTwips, 360 * (props.list.level + 1));
        text.firstTwips = -360;
    }
    QTextBlockFormat format = rtfBlockFormat(text, m_document->indentWidth());
    // Tab stops count from where the line starts, here the label's place.
    format.setTabPositions({QTextOption::Tab(-format.textIndent(), QTextOption::LeftTab)});
    format.setProperty(kRtfListLabelStyle, int(props.list.label.style));
    m_cursor.setBlockFormat(format);
    // The label is set like the paragraph's first text.
    const auto first = m_cursor.block().begin();
    QTextCharFormat chars = m_format;
    if (!first.atEnd() && !first.fragment().charFormat().isImageFormat())
        chars = first.fragment().charFormat();
    QTextCursor(m_cursor.block()).insertText(label + u'\t', chars);
}

void RtfDocumentWriter::endParagraph(const RtfParaProps& props) {
    if (full())
        return;
    ++m_paragraphs;
    m_nextBlockFormat = QTextBlockFormat();
    formatBlock(props);
    m_cursor.insertBlock(m_nextBlockFormat, m_format);
    m_blockFormat = m_nextBlockFormat;
    m_blockChars = 0;
}

void RtfDocumentWriter::enterTable(const RtfRowDef& def, const RtfColorTable& colors) {
    // Called for every piece of text in a table: the cursor stays where it is
    // unless a row starts or a cell past the row's last needs room.
    if (full() || (m_tables.inRow() && !m_tables.pastLastCell()))
        return;
    flushText();
    m_tables.enterCell(def, colors);
    m_blockFormat.reset();
    m_blockChars = 0;
    m_pieceStart = -1;
}

void RtfDocumentWriter::leaveTable() {
    if (!m_tables.inTable() || m_tables.inRow())
        return;
    flushText();
    m_tables.close();
    m_blockFormat.reset();
    m_blockChars = 0;
    m_pieceStart = -1;
}

void RtfDocumentWriter::endCell(const RtfParaProps& props) {
    if (full() || !m_tables.inRow())
        return;
    // A cell is a block of its own to lay out, like a paragraph.
    ++m_paragraphs;
    formatBlock(props);
    m_tables.nextCell();
    m_blockFormat.reset();
    m_blockChars = 0;
}

void RtfDocumentWriter::endRow() {
    m_tables.endRow();
}

void RtfDocumentWriter::finish(const RtfParaProps& props) {
    flushText();
    if (m_tables.inTable()) {
        // Input that ends inside a table: its last cell is complete.
        if (m_tables.inRow())
            formatBlock(props);
        m_tables.close();
    }
    // The empty paragraph after the last \par is no item of its own.
    RtfParaProps last = props;
    if (m_cursor.block().length() <= 1)
        last.list.on = false;
    formatBlock(last);
}

void RtfDocumentWriter::insertImage(const QImage& image, QSizeF size) {
    if (full())
        return;
    flushText();
    const QUrl name(QStringLiteral("rtf-image:%1").arg(++m_images));
    m_document->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(size.width());
    format.setHeight(size.height());
    m_cursor.insertImage(format);
}
