#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QXmlStreamReader;

// A linear look at the shape of an XML document before QXmlStreamReader sees
// it. The reader is fine with any size, but checks each element's attributes
// against each other and looks namespace prefixes up through every declaration
// in scope, so an element with many thousand attributes costs seconds; and
// code that walks its tree must not recurse once per level. Whatever the
// reader would accept passes this look exactly when it stays within the limits;
// what is not well-formed may pass and is left to the reader to refuse.
namespace halvecor {

struct XmlLimits {
    // A SOAP message is four levels deep and a Fault's detail a few more;
    // anything far deeper is an attack on whoever walks the tree.
    int maxDepth = 64;
    // Namespace declarations count as attributes.
    int maxAttributes = 256;
    // Every prefix lookup walks the declarations in scope.
    int maxNamespacesInScope = 256;
};

struct XmlShapeError {
    QString reason;    // "The document is nested deeper than 64 elements"
    qint64 line = 0;   // 1-based
    qint64 column = 0; // 1-based, in characters

    // "reason (line L, column C)"
    [[nodiscard]] QString message() const;
};

// The first place where document breaks a limit, or a document type
// declaration (SOAP forbids one, and with it go entity definitions); none when
// the document keeps within the limits. Reads the bytes as the reader does:
// UTF-16 and UTF-32 by their byte order mark or their leading "<", otherwise an
// encoding in which "<", ">", "=", quotes and white space are ASCII.
[[nodiscard]] std::optional<XmlShapeError> checkXmlShape(const QByteArray& document,
                                                         const XmlLimits& limits = {});

// The text of the reader's current element and of every element in it, in
// order, leaving the reader on the element's end. A loop, not the reader's
// recursive readElementText: one frame per level is what a deeply nested
// document would exhaust. None once the text grows past maxLength characters
// (a negative maxLength: no bound).
[[nodiscard]] std::optional<QString> readNestedText(QXmlStreamReader& xml,
                                                    qsizetype maxLength = -1);

} // namespace halvecor
