// The look at an XML document's shape that both SOAP readers take before
// parsing: what it counts, what it skips, and where it says a limit was broken.

#include "xml/bounded_xml.h"

#include <QStringEncoder>
#include <QTest>

using halvecor::checkXmlShape;
using halvecor::XmlLimits;

namespace {

// WriteBom makes every fixture start with a byte order mark; the unmarked UTF-16 row strips those
// two bytes itself.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

class TestBoundedXml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shape_data();
    void shape();
};

void TestBoundedXml::shape_data() {
    QTest::addColumn<QByteArray>("document");
    // The three limits go, in column order, into XmlLimits{depth, attributes, namespaces}.
    QTest::addColumn<int>("depth"); // limits, small so that the fixtures stay small
    QTest::addColumn<int>("attributes");
    QTest::addColumn<int>("namespaces");
    // Either a full message with its position, or just the text before " (line", which shape()
    // then compares alone.
    QTest::addColumn<QString>("error"); // empty: within the limits

    const auto row = [](const char* name, const QByteArray& document, int depth, int attributes,
                        int namespaces, const char* error) {
        QTest::newRow(name) << document << depth << attributes << namespaces
                            << QString::fromUtf8(error);
    };
    // These shared messages carry no position, so rows using them check only that the limit was
    // named.
    const char* tooDeep = "The document is nested deeper than 3 elements";
    const char* tooMany = "An element has more than 2 attributes";
    const char* inScope = "More than 2 namespace declarations are in scope";

    row("three levels", "<a><b><c>x</c></b></a>", 3, 9, 9, "");
    // Column 10 is the '<' of <d>: "<a><b><c>" takes columns 1 to 9, so the error points at the
    // element that goes past the limit.
    row("four levels", "<a><b><c><d>x</d></c></b></a>", 3, 9, 9,
        "The document is nested deeper than 3 elements (line 1, column 10)");
    // A self-closed element still occupies a level while it is open.
    row("an empty element is a level", "<a><b><c><d/></c></b></a>", 3, 9, 9, tooDeep);
    // The depth reaches 3 twice but never 4, because each closing tag gives its level back.
    row("closed elements leave their level", "<a><b><c/></b><b><c/></b></a>", 3, 9, 9, "");
    row("lines and columns in characters", "<a>При\n  <b>\n    вет<c><d>", 3, 9, 9,
        "The document is nested deeper than 3 elements (line 3, column 11)");

    row("two attributes", "<a x='1' y = \"2\"/>", 9, 2, 9, "");
    // The position is the '<' that opens the offending element, column 4, not the third attribute.
    row("three attributes", "<a><b x='1' y='2' z='3'/></a>", 9, 2, 9,
        "An element has more than 2 attributes (line 1, column 4)");
    // A '>', '=' or '/' inside a quoted value neither ends the tag nor adds an attribute.
    row("> = / and quotes inside values", "<a x='>=/\"' y=\"'=>\">=</a>", 9, 2, 9, "");
    // With an attribute limit of 0, the check passes, so '=' in text is not counted as an
    // attribute.
    row("= in text", "<a>x=y=z=w</a>", 9, 0, 9, "");
    // A limit of depth 1 and 0 attributes shows that nothing inside the comment is counted; the
    // next two rows do the same for CDATA and an instruction.
    row("markup in a comment", "<a><!-- <b><c><d x=1 y=2 z=3> --></a>", 1, 0, 9, "");
    row("markup in CDATA", "<a><![CDATA[<b><c><d x=1 y=2 z=3>]]></a>", 1, 0, 9, "");
    row("markup in an instruction", "<?pi <b><c><d x=1 y=2 z=3>?><a/>", 1, 0, 9, "");
    // Refused under loose limits; column 22 follows the 21 characters of the XML declaration.
    row("document type declaration", "<?xml version='1.0'?><!DOCTYPE a><a/>", 9, 9, 9,
        "The document must not contain a document type declaration (line 1, column 22)");

    // <a> declares two namespaces and <b> adds a third while they are still in scope, against a
    // limit of 2.
    row("declarations in scope add up", "<a xmlns='u' xmlns:p='v'><b xmlns:q='w'/></a>", 9, 9, 2,
        inScope);
    // Each <a> stays within 2 because the first one's declarations go out of scope when it closes.
    row("declarations of closed elements are gone",
        "<r><a xmlns:p='u' xmlns:q='u'/><a xmlns:p='u' xmlns:q='u'/></r>", 9, 9, 2, "");
    // With a limit of 1, this passes only if xmlns:p alone counts, and not xmlnsx or y:xmlns.
    row("xmlnsx is no declaration", "<a xmlnsx='1' xmlns:p='2' y:xmlns='3'/>", 9, 9, 1, "");

    // The unfinished <d> is not yet a fourth level, yet the next row shows attributes counted
    // before a tag ends.
    row("cut short in a tag", "<a><b><c><d x='1'", 3, 9, 9, "");
    row("refused before the tag ends", "<a x='1' y='2' z='3'", 9, 2, 9, tooMany);
    // Input cut off inside a quoted value and inside a comment yields no breach.
    row("cut short in a value", "<a><b><c><d x='>", 3, 2, 9, "");
    row("cut short in a comment", "<a><!-- <b><c><d>", 1, 9, 9, "");

    const QString deep = QStringLiteral("<a>Пр<b><c><d>x</d></c></b></a>");
    // Column 12 is the '<' of <d>; the byte order mark takes no column.
    row("UTF-16", encoded(deep, QStringConverter::Utf16BE), 3, 9, 9,
        "The document is nested deeper than 3 elements (line 1, column 12)");
    row("UTF-32", encoded(deep, QStringConverter::Utf32LE), 3, 9, 9, tooDeep);
    QByteArray noMark =
        encoded(QStringLiteral("<a x='1' y='2' z='3'/>"), QStringConverter::Utf16LE);
    // Without its two-byte mark, the UTF-16 text must still be read as UTF-16 for the third
    // attribute to be found.
    row("UTF-16 without a byte order mark", noMark.mid(2), 9, 2, 9, tooMany);
}

void TestBoundedXml::shape() {
    QFETCH(QByteArray, document);
    QFETCH(int, depth);
    QFETCH(int, attributes);
    QFETCH(int, namespaces);
    QFETCH(QString, error);
    const auto breach = checkXmlShape(document, XmlLimits{depth, attributes, namespaces});
    const QString found = breach ? breach->message() : QString();
    // Expected texts with a '(' are compared in full; others only against the text before "
    // (line", so an empty text requires no breach.
    if (error.contains(u'('))
        QCOMPARE(found, error);
    else
        QCOMPARE(found.section(QStringLiteral(" (line"), 0, 0), error);
}

QTEST_GUILESS_MAIN(TestBoundedXml)
#include "test_bounded_xml.moc"
