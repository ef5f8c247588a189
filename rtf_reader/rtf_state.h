#pragma once

#include "rtf_reader/rtf_lists.h"

#include <QColor>
#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>

// Character properties as RTF sets them; each group keeps its own copy.
struct RtfCharProps {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int vertical = 0;       // 1 superscript, -1 subscript
    int font = -1;          // -1: the document's default font
    int sizeHalfPoints = 0; // 0: the widget's own size
    int foreground = 0;     // colour table index, 0 is automatic
    int background = 0;

    bool operator==(const RtfCharProps&) const = default;
};

// How a paragraph joins a list, if it does.
struct RtfListProps {
    bool on = false;
    int level = 0;
    int id = 0;          // \ls: items of one list are numbered on across other paragraphs
    bool fromPn = false; // the older \pn words said how items are labelled
    RtfListLevel label;  // from \pn, or from the list table for \ls

    bool operator==(const RtfListProps&) const = default;
};

// Paragraph properties; they hold until \pard and, like character properties,
// belong to the group they were set in.
struct RtfParaProps {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstTwips = 0;
    int beforeTwips = 0;
    int afterTwips = 0;
    int lineSpacing = 0; // \sl: twips, negative for "exactly"
    bool lineMultiple = false;
    QList<int> tabStops; // twips
    RtfListProps list;
    int tableDepth = 0; // \intbl, \itap: 1 in a table, 2 in one nested in it
};

// Screen pixels (96 per inch) for a length in twips (1440 per inch).
inline qreal twipsToPixels(int twips) {
    return twips / 15.0;
}

// The character format for a set of properties, with the document's font
// family (empty for none) and colours (invalid for automatic) resolved.
QTextCharFormat rtfCharFormat(const RtfCharProps& props, const QString& family,
                              const QColor& foreground, const QColor& background);

// The block format of a paragraph; list paragraphs leave the hanging indent
// and the room for the bullet to the list.
QTextBlockFormat rtfBlockFormat(const RtfParaProps& props, qreal listIndentWidth);
