#include "rtf_reader/rtf_document_writer.h"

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
    m_cursor.insertText(m_text, m_format);
    m_text.clear();
}

void RtfDocumentWriter::formatBlock(const RtfParaProps& props) {
    flushText();
    const qreal indentWidth = m_document->indentWidth();
    m_cursor.setBlockFormat(rtfBlockFormat(props, indentWidth));
    if (!props.list.on) {
        // A list without an id ends here; one with an id (\ls) numbers on
        // at its next item.
        m_lists.clear();
        return;
    }
    // Leaving a level ends the lists below it; a list of another kind at the
    // same level starts afresh.
    m_lists.erase(m_lists.upper_bound(props.list.level), m_lists.end());
    ListRun& run = props.list.id > 0 ? m_namedLists[{props.list.id, props.list.level}]
                                     : m_lists[props.list.level];
    // Qt touches every item of a list when one is added, so a list is kept
    // to a bounded length; a longer run of items goes on in a new list.
    if (run.list && run.numbered == props.list.numbered && run.items < kMaxListItems) {
        run.list->add(m_cursor.block());
        ++run.items;
        return;
    }
    QTextListFormat format;
    format.setIndent(props.list.level + 1);
    if (props.list.numbered) {
        format.setStyle(QTextListFormat::ListDecimal);
    } else {
        static constexpr QTextListFormat::Style kBullets[] = {
            QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
        format.setStyle(kBullets[props.list.level % 3]);
    }
    run.numbered = props.list.numbered;
    run.list = m_cursor.createList(format);
    run.items = 1;
}

void RtfDocumentWriter::endParagraph(const RtfParaProps& props) {
    if (full())
        return;
    ++m_paragraphs;
    formatBlock(props);
    m_cursor.insertBlock(QTextBlockFormat(), m_format);
}

void RtfDocumentWriter::finish(const RtfParaProps& props) {
    flushText();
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
