#pragma once

#include "rtf_reader/rtf_codepage.h"
#include "rtf_reader/rtf_document_writer.h"
#include "rtf_reader/rtf_keywords.h"
#include "rtf_reader/rtf_lists.h"
#include "rtf_reader/rtf_picture.h"
#include "rtf_reader/rtf_row_def.h"
#include "rtf_reader/rtf_state.h"
#include "rtf_reader/rtf_tables.h"
#include "rtf_reader/rtf_tokenizer.h"

#include <vector>

class QTextDocument;

// Reads RTF tokens group by group and hands the document's content to the
// writer. Every group has its own destination and properties; groups nested
// deeper than kMaxDepth are dropped whole, like unknown destinations.
class RtfParser {
public:
    static constexpr int kMaxDepth = 200;

    explicit RtfParser(QTextDocument* document);
    void parse(QByteArrayView data);

private:
    enum class Destination {
        Text,
        FontTable,
        ColorTable,
        Picture,
        ListLabel,
        ListProps,
        ListTable,
        LevelText,
        ListPrefix,     // \pntxtb
        ListSuffix,     // \pntxta
        NestedRowProps, // \nesttableprops: only its \nestrow counts
    };
    enum class BorderTarget {
        None,
        CellTop,
        CellLeft,
        CellBottom,
        CellRight,
        RowTop,
        RowLeft,
        RowBottom,
        RowRight,
        RowInsideH,
        RowInsideV,
    };

    struct Group {
        Destination destination = Destination::Text;
        RtfCharProps chars;
        RtfParaProps para;
        int unicodeSkip = 1; // \ucN: fallback characters after each \uN
    };

    // Returns false when the document's own group has closed.
    bool token(const RtfToken& token);
    void startGroup();
    bool endGroup();
    void skipGroup();
    void setDestination(Destination destination);
    void controlWord(const RtfToken& token);
    void symbol(char c);
    void text(QByteArrayView bytes);
    void character(QChar c);
    void unicode(int32_t value);
    bool listTableWord(RtfKeyword keyword, const RtfToken& token);
    bool headerWord(RtfKeyword keyword, const RtfToken& token);
    bool tableWord(RtfKeyword keyword, const RtfToken& token);
    bool charWord(RtfKeyword keyword, const RtfToken& token);
    bool paraWord(RtfKeyword keyword, const RtfToken& token);
    bool pnWord(RtfKeyword keyword, const RtfToken& token);
    bool rowWord(RtfKeyword keyword, const RtfToken& token);
    RtfBorder* borderTarget();
    // Text goes into the current table cell when its paragraph is in a
    // table, and after the table when not.
    void placeInTable();
    RtfParaProps paragraphProps(const RtfParaProps& para);
    bool pictureWord(RtfKeyword keyword, const RtfToken& token);
    bool breakWord(RtfKeyword keyword);
    void finishPicture();
    void finish();
    // Makes the writer's format the current group's; a paragraph mark takes
    // it too, for the next paragraph and its bullet.
    void syncFormat();
    bool writable();
    int codepage() const;

    Group& top() { return m_groups.back(); }
    const Group& top() const { return m_groups.back(); }

    RtfDecoders m_decoders;
    RtfFontTable m_fonts{m_decoders};
    RtfColorTable m_colors;
    RtfPicture m_picture;
    RtfListTable m_listTable;
    // Row definitions hold until the next \trowd, whatever the groups.
    RtfRowDef m_rowDef;
    BorderTarget m_borderTarget = BorderTarget::None;
    QString m_levelText; // the \leveltext, \pntxta or \pntxtb being read
    RtfDocumentWriter m_writer;
    std::vector<Group> m_groups;
    int m_skipDepth = 0;    // nesting inside a group being skipped
    int m_pendingSkip = 0;  // fallback characters still to drop after \uN
    bool m_starred = false; // \* seen: an unknown destination is skipped
    int m_ansiCodepage = 1252;
    int m_defaultFont = -1;
    int m_labelKind = 0;         // first sign of a list label: 0 none, 1 digit, 2 other
    bool m_labelPending = false; // a label came before the current paragraph's end
    RtfCharProps m_appliedChars;
    bool m_formatApplied = false;
    bool m_finished = false;
    bool m_documentGroup = false; // the input is one group, the document's
};
