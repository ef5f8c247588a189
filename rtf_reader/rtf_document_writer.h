#pragma once

#include "rtf_reader/rtf_codepage.h"
#include "rtf_reader/rtf_state.h"
#include "rtf_reader/rtf_table_writer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextList>

#include <map>
#include <optional>

class QImage;
class QTextDocument;

// Builds a QTextDocument from what the reader finds: text in runs that
// share a character format, paragraphs, list items and pictures.
class RtfDocumentWriter {
public:
    explicit RtfDocumentWriter(QTextDocument* document);

    // The distance between the default tab stops, in pixels.
    void setDefaultTab(qreal pixels);

    // Text from here on gets this format.
    void setCharFormat(const QTextCharFormat& format);

    // Bytes in a code page, and characters; both are gathered and inserted
    // together when the format changes or a paragraph ends.
    void appendBytes(QByteArrayView bytes, int codepage);
    void appendUtf16(char16_t unit);
    void appendChar(QChar c);

    // Ends the current paragraph and starts the next one.
    void endParagraph(const RtfParaProps& props);

    // Text from here on goes into the current cell of a table row, the row
    // (and the table) started when none is open.
    void enterTable(const RtfRowDef& def, const RtfColorTable& colors);
    // Text from here on goes after the table, unless a row is still open.
    void leaveTable();
    // \cell: ends the cell's last paragraph and moves to the next cell.
    void endCell(const RtfParaProps& props);
    // \row: the row is complete.
    void endRow();
    // Gives the last paragraph its format; nothing may be added afterwards.
    void finish(const RtfParaProps& props);

    // Inserts a picture shown at the given size in pixels.
    void insertImage(const QImage& image, QSizeF size);

private:
    void flushBytes();
    void flushText();
    void formatBlock(const RtfParaProps& props);
    void formatParagraph(const RtfParaProps& props);
    void addListItem(const RtfParaProps& props);
    void labelItem(const RtfParaProps& props, const QString& label);

    QTextDocument* m_document;
    QTextCursor m_cursor;
    RtfTableWriter m_tables{m_cursor};
    QTextCharFormat m_format;
    RtfDecoders m_decoders;
    QByteArray m_bytes;
    int m_bytesCodepage = 0;
    QString m_text;
    int m_images = 0;
    // A list level being numbered: the lists of the current run of list
    // paragraphs by level, so that a list carries on after a deeper one.
    struct ListRun {
        RtfListLevel label;
        int next = 1; // the next item's number
        QPointer<QTextList> list;
    };
    static constexpr int kMaxListItems = 50;
    // Numbers stay within what a label can sensibly show, and clear of overflow.
    static constexpr int kMaxListNumber = 999999;
    // Every paragraph is a block the text box formats and lays out on its
    // own, at a cost far above its bytes; past this many (no help page
    // comes near) the rest is dropped. Joining it to the last paragraph
    // would not do: a block of millions of characters lays out for minutes.
    static constexpr int kMaxParagraphs = 20000;
    int m_paragraphs = 0;
    // A block is laid out whole, at a cost that grows faster than its
    // length: a paragraph of megabytes takes the text box many seconds. A
    // paragraph past this many characters (a help page's come to a few
    // hundred) goes on in further blocks.
    static constexpr int kMaxBlockChars = 16384;
    static constexpr int kSplitSearch = 256; // how far back a space is looked for
    int m_blockChars = 0;                    // characters in the current block
    // The format the current block was made with (none: not known), and the
    // one the next block is made with, the last paragraph's.
    std::optional<QTextBlockFormat> m_blockFormat;
    QTextBlockFormat m_nextBlockFormat;
    int m_pieceStart = -1; // where a paragraph split for its length began
    bool full() const { return m_paragraphs >= kMaxParagraphs; }
    std::map<int, ListRun> m_lists;
    // Lists with an id, by id and level: they outlast other paragraphs.
    std::map<std::pair<int, int>, ListRun> m_namedLists;
};
