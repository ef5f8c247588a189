#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QTextDocument;

// Reads back what the RTF reader put into a document, for comparing with
// what a fixture should give.
namespace rtf_probe {

// A short description of the formatting at the first character of the first
// occurrence of anchor in the document's text: the properties named in want
// as they are there, in the same order and spelling, so that a test can
// compare it with want. Properties:
//   b -b  i -i  u -u  s -s        bold, italic, underline, strike (or not)
//   pt=N                          point size (pt=- when not set)
//   fg=#rrggbb bg=#rrggbb         colours (fg=- / bg=- when not set)
//   family=Name                   the first font family (family=- when none)
//   align=left|center|right|justify
//   li=N ri=N fi=N sb=N sa=N      block margins and first-line indent, pixels
//   list=disc|circle|square|decimal|lower-alpha|upper-alpha|lower-roman|
//        upper-roman|none, level=N
//   num=label                     the item's number as shown ("3.", "b)")
//   table=RxC                     rows and columns of the table around it (none)
//   cell=R,C span=RxC             its cell's row, column and spans
//   widths=A,B,...                the table's fixed column widths, pixels
//   borders=T,L,B,R shade=#rrggbb its cell's border widths and background
//   blocks=N                      paragraphs in its cell
//   mark=N                        point size of the paragraph's own format,
//                                 which its bullet or number is drawn in
QString describe(const QTextDocument& document, const QString& anchor, const QString& want);

// Display sizes of the pictures in the document, in document order, and
// whether each one's image resource is really there.
struct Picture {
    QSizeF size;
    QSize imageSize;
};
QList<Picture> pictures(const QTextDocument& document);

} // namespace rtf_probe
