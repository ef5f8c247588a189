/*
 * Drives loadRtf and loadRtfFile through table-driven cases and a few standalone ones. reads_data
 * pairs RTF bytes with the expected raw text, a list of anchor and format probes answered by
 * rtf_probe::describe, and the display sizes of pictures; reads checks all three against a fresh
 * document per row. The other slots cover replacement of earlier content without undo, default tab
 * stops, file loading and its error messages, the file size limit, a file made almost entirely of
 * paragraph breaks, and a text edit that must show each loaded page from its top. Pictures are
 * made at run time by encoding a filled image and writing it as hex lines.
 */
#include "app/errors.h"
#include "rtf_reader/rtf_reader.h"
#include "tests/rtf_reader/rtf_probe.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// One probe: reads compares describe(anchor, want) with want, so want must list each property in
// exactly the form describe prints.
struct FormatAt {
    QString anchor; // the text whose first character is looked at
    QString want;   // its properties, in rtf_probe::describe's terms
};
using Formats = QList<FormatAt>;
using Sizes = QList<QSizeF>;

// Encodes a solid image of the given size with Qt's image writer; if saving fails the returned
// bytes are empty.
QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The hex form of a picture as word processors write it: lines of 64 digits.
QByteArray hexLines(const QByteArray& bytes) {
    // Each run of 64 hex digits ends with CRLF and a shorter last run is kept, so picture rows
    // also check that line ends inside picture data are skipped.
    const QByteArray hex = bytes.toHex();
    QByteArray lines;
    for (qsizetype i = 0; i < hex.size(); i += 64)
        lines += hex.mid(i, 64) + "\r\n";
    return lines;
}

} // namespace

// Registers FormatAt so that Formats, a QList of it, can be a QTest column type.
Q_DECLARE_METATYPE(FormatAt)

class TestRtfReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reads_data();
    void reads();
    void replacesWholeContent();
    void defaultTabStops();
    void loadsFile();
    void missingFileKeepsDocument();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void manyEmptyParagraphs();
    void textBoxShowsPageFromTop();
};

void TestRtfReader::reads_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<Sizes>("pictures");

    // A 4x3 PNG and an 8x6 JPEG, the pixel sizes the picture rows below reckon with.
    const QByteArray png = hexLines(encoded(QSize(4, 3), "PNG"));
    const QByteArray jpeg = hexLines(encoded(QSize(8, 6), "JPEG"));
    // Declares font 0 with fcharset204 and leaves the outer group open: each row using it appends
    // its own closing brace.
    const QByteArray cyrillicHeader =
        R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fswiss\fcharset204 Tahoma;}})";

    // Text and code pages.
    QTest::newRow("plain text") << QByteArray(R"({\rtf1\ansi Hello, world.})") << "Hello, world."
                                << Formats{} << Sizes{};
    // CR and LF bytes in the source are not content; only \par makes a paragraph.
    QTest::newRow("line ends in the source are not text")
        << QByteArray("{\\rtf1\\ansi one\r\ntwo\nthree}") << "onetwothree" << Formats{} << Sizes{};
    QTest::newRow("escaped braces and backslash")
        << QByteArray(R"({\rtf1 \{x\}\\})") << "{x}\\" << Formats{} << Sizes{};
    QTest::newRow("windows-1251 escapes through the font's charset")
        << cyrillicHeader + R"(\f0 \'cf\'f0\'e8\'e2\'e5\'f2, \'ec\'e8\'f0!})"
        << "Привет, мир!" << Formats{{"Привет", "family=Tahoma"}} << Sizes{};
    QTest::newRow("ansicpg1251 for a font without a charset")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}\f0 \'e4\'e0})") << "да"
        << Formats{{"да", "family=Arial"}} << Sizes{};
    // The font's fcharset0 overrides the document's ansicpg1251, so the escapes under f0 and f1
    // decode by different code pages.
    QTest::newRow("fcharset 0 is windows-1252 whatever the default")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 )"
                      R"(Arial;}}\f0 caf\'e9 \f1 \'e4\'e0})")
        << "café да" << Formats{} << Sizes{};
    // Entries may sit directly in the table separated by semicolons, with no group per font; each
    // \f still gets its own family and charset.
    QTest::newRow("font table without inner groups")
        << QByteArray(R"({\rtf1\ansi{\fonttbl\f0\fswiss\fcharset204 Verdana;\f1\froman\fcharset0 )"
                      R"(Times;}\f0 \'e0\f1 \'e0})")
        << "аà" << Formats{{"а", "family=Verdana"}, {"à", "family=Times"}} << Sizes{};
    QTest::newRow("unicode with a replacement character")
        << QByteArray(R"({\rtf1\ansi\uc1 \u1055?\u1088?\u1080?\u1074?\u1077?\u1090?})") << "Привет"
        << Formats{} << Sizes{};
    QTest::newRow("negative unicode, a surrogate pair")
        << QByteArray(R"({\rtf1\ansi \u-10179?\u-8704?!})") << QString::fromUtf8("😀!") << Formats{}
        << Sizes{};
    // A high surrogate followed by b has no partner, so it becomes U+FFFD.
    QTest::newRow("lone surrogate becomes the replacement character")
        << QByteArray(R"({\rtf1\ansi a\u-10179?b})") << QStringLiteral("a\uFFFDb") << Formats{}
        << Sizes{};
    // Values beyond 16 bits, positive or negative, become U+FFFD instead of wrapping around.
    QTest::newRow("unicode out of 16-bit range")
        << QByteArray(R"({\rtf1\ansi \u99999999?x\u-99999?y})") << QStringLiteral("\uFFFDx\uFFFDy")
        << Formats{} << Sizes{};
    QTest::newRow("fallback given as a hex escape is one character")
        << cyrillicHeader + R"(\f0\uc1\u1087\'ef\u1088\'f0 ok})"
        << "пр ok" << Formats{} << Sizes{};
    QTest::newRow("uc2 skips two escapes")
        << QByteArray(R"({\rtf1\ansi\uc2\u1044\'c4\'c4x})") << "Дx" << Formats{} << Sizes{};
    QTest::newRow("uc0 skips nothing")
        << QByteArray(R"({\rtf1\ansi\uc0\u1044 x})") << "Дx" << Formats{} << Sizes{};
    QTest::newRow("uc is restored with its group")
        << QByteArray(R"({\rtf1\ansi{\uc2 \u1044 ab}\u1044 cd})") << "ДДd" << Formats{} << Sizes{};
    // The skip count of 3 stops at the opening brace, so the group's x is kept.
    QTest::newRow("fallback skipping stops at a group end")
        << QByteArray(R"({\rtf1\ansi\uc3\u1044{x}})") << "Дx" << Formats{} << Sizes{};
    QTest::newRow("special characters")
        << QByteArray(
               R"({\rtf1\ansi a\~b\emdash c\endash d\bullet\lquote e\rquote\ldblquote f\rdblquote})")
        << QStringLiteral("a\u00A0b—c–d•‘e’“f”") << Formats{} << Sizes{};
    QTest::newRow("tab") << QByteArray(R"({\rtf1\ansi a\tab b})") << "a\tb" << Formats{} << Sizes{};

    // Groups and destinations.
    QTest::newRow("unknown starred destination skipped")
        << QByteArray(R"({\rtf1\ansi {\*\unknowndest hidden {\nested \b more}}shown})") << "shown"
        << Formats{{"shown", "-b"}} << Sizes{};
    // Unknown control words without \* vanish together with their numeric parameters, while the
    // text around them stays.
    QTest::newRow("unknown plain control word ignored")
        << QByteArray(R"({\rtf1\ansi a\foo b\bar12 c})") << "abc" << Formats{} << Sizes{};
    // Font, colour and style tables, document info, the generator and the header all contribute no
    // text.
    QTest::newRow("ignorable tables and document info")
        << QByteArray(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;})"
                      R"({\stylesheet{\s0 Normal;}{\s1\b heading 1;}}{\info{\title T}{\author A}})"
                      R"({\*\generator Riched20 10.0.19041;}{\header head}text})")
        << "text" << Formats{} << Sizes{};
    // The field's instruction is dropped; only its result text appears.
    QTest::newRow("field shows its result")
        << QByteArray(
               R"({\rtf1\ansi see {\field{\*\fldinst HYPERLINK "http://x/"}{\fldrslt site}}.})")
        << "see site." << Formats{} << Sizes{};
    // Text under \v is left out of the document.
    QTest::newRow("hidden text") << QByteArray(R"({\rtf1\ansi a{\v hidden}b})") << "ab" << Formats{}
                                 << Sizes{};

    // Character formatting.
    QTest::newRow("nested groups restore state")
        << QByteArray(R"({\rtf1\ansi a{\b b{\i c}d}e})") << "abcde"
        << Formats{{"a", "-b -i"}, {"b", "b -i"}, {"c", "b i"}, {"d", "b -i"}, {"e", "-b -i"}}
        << Sizes{};
    QTest::newRow("toggles, underline, strike and plain")
        << QByteArray(R"({\rtf1\ansi\b\i\ul\strike A\b0 B\i0 C\ulnone D\strike0 E\ul F\plain G})")
        << "ABCDEFG" << Formats{{"A", "b i u s"},    {"B", "-b i u s"},    {"C", "-b -i u s"},
                                {"D", "-b -i -u s"}, {"E", "-b -i -u -s"}, {"F", "u"},
                                {"G", "-b -i -u -s"}}
        << Sizes{};
    // \fs counts half points: 32 gives 16 and 17 gives 8.5; the size set before the group returns
    // after it, and text before any \fs has no size property.
    QTest::newRow("font sizes in half points")
        << QByteArray(R"({\rtf1\ansi normal \fs32 big\fs17 small{\fs40 huge}back})")
        << "normal bigsmallhugeback"
        << Formats{{"normal", "pt=-"},
                   {"big", "pt=16"},
                   {"small", "pt=8.5"},
                   {"huge", "pt=20"},
                   {"back", "pt=8.5"}}
        << Sizes{};
    // Index 0 is the table's empty first entry and means automatic, leaving the colour unset; an
    // index past the table's end, \cf9 here, also leaves it unset. \highlight takes the same table
    // for the background.
    QTest::newRow("colour table, foreground and highlight")
        << QByteArray(R"({\rtf1\ansi{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                      R"(\cf1 red\cf2 blue\cf0 auto\highlight1 lit\highlight0 off\cf9 past})")
        << "redblueautolitoffpast"
        << Formats{{"red", "fg=#ff0000 bg=-"}, {"blue", "fg=#0000ff"}, {"auto", "fg=-"},
                   {"lit", "fg=- bg=#ff0000"}, {"off", "bg=-"},        {"past", "fg=-"}}
        << Sizes{};

    // Paragraphs.
    QTest::newRow("paragraphs and a line break")
        << QByteArray(R"({\rtf1\ansi one\par two\line three\par})")
        << QStringLiteral("one\ntwo\u2028three\n") << Formats{} << Sizes{};
    // Paragraph properties carry across \par until \pard resets them, so again stays justified.
    QTest::newRow("alignment held until pard")
        << QByteArray(R"({\rtf1\ansi\qc c\par\qr r\par\qj j\par again\par\pard l})")
        << "c\nr\nj\nagain\nl"
        << Formats{{"c", "align=center"},
                   {"r", "align=right"},
                   {"j", "align=justify"},
                   {"again", "align=justify"},
                   {"l", "align=left"}}
        << Sizes{};
    // Twips become pixels at 15 to a pixel: 720 gives 48, 360 gives 24, -240 gives -16, 120 gives
    // 8 and 240 gives 16; \pard returns all five to 0.
    QTest::newRow("indents and spacing in twips")
        << QByteArray(R"({\rtf1\ansi\li720\ri360\fi-240\sb120\sa240 x\par\pard y})") << "x\ny"
        << Formats{{"x", "li=48 ri=24 fi=-16 sb=8 sa=16"}, {"y", "li=0 ri=0 fi=0 sb=0 sa=0"}}
        << Sizes{};
    // A paragraph property set inside a group ends with the group, so plain is left-aligned again.
    QTest::newRow("paragraph properties of a group end with it")
        << QByteArray(R"({\rtf1\ansi{\qc centred\par}plain})") << "centred\nplain"
        << Formats{{"centred", "align=center"}, {"plain", "align=left"}} << Sizes{};

    // Lists.
    QTest::newRow("bullets as WordPad writes them")
        << QByteArray(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}})"
                      R"(\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}})"
                      R"(\fi-360\li720 one\par{\pntext\f1\'B7\tab}two\par\pard after\par})")
        << "one\ntwo\nafter\n"
        << Formats{{"one", "list=disc li=8 fi=0"}, {"two", "list=disc"}, {"after", "list=none"}}
        << Sizes{};
    // \listtext holds the visible marker and is skipped; \ilvl picks the level, so ilvl1 gives a
    // second-level circle list between two first-level items.
    QTest::newRow("bullets as Word writes them")
        << QByteArray(R"({\rtf1\ansi{\fonttbl{\f3\fcharset2 Symbol;}})"
                      R"({\listtext\pard\plain\f3 \'b7\tab}\ls1\ilvl0\fi-360\li720 first\par)"
                      R"({\listtext\pard\plain\f3 o\tab}\ls1\ilvl1\fi-360\li1440 inner\par)"
                      R"({\listtext\pard\plain\f3 \'b7\tab}\ls1\ilvl0\fi-360\li720 second\par)"
                      R"(\pard text})")
        << "first\ninner\nsecond\ntext"
        << Formats{{"first", "list=disc level=1"},
                   {"inner", "list=circle level=2"},
                   {"second", "list=disc level=1"},
                   {"text", "list=none"}}
        << Sizes{};
    // The heading's \b and \fs32 must not leak into the item; its block format carries the 9
    // points of \fs18, which the bullet is drawn in.
    QTest::newRow("list after a heading draws its bullets in the list's size")
        << QByteArray(R"({\rtf1\ansi\pard\b\fs32 Head\b0\fs18\par)"
                      R"(\pard{\pntext\'b7\tab}{\*\pn\pnlvlblt}\fi-240\li480 item\par})")
        << "Head\nitem\n"
        << Formats{{"Head", "b pt=16"}, {"item", "list=disc mark=9 -b"}} << Sizes{};
    QByteArray longList = R"({\rtf1\ansi )";
    for (int i = 0; i < 450; ++i)
        longList +=
            R"({\pntext\'b7\tab}{\*\pn\pnlvlblt}\li480 item)" + QByteArray::number(i) + "\\par";
    // 450 items; probes at the start, in the middle and at the end check that no item drops out of
    // the list.
    QTest::newRow("a long list is bulleted to its end")
        << longList + "}" << QString()
        << Formats{{"item0", "list=disc"}, {"item250", "list=disc"}, {"item449", "list=disc"}}
        << Sizes{};
    // Lists as the word processors write them, one construct per file.
    const auto fixture = [](const char* name) {
        // A fixture that cannot be opened yields text no probe can match, so its row fails instead
        // of passing unnoticed.
        QFile file(QFINDTESTDATA(QStringLiteral("fixtures/") + QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing fixture");
    };
    // A plain paragraph between items must not restart the numbering: Start continues at 3.
    QTest::newRow("word numbered list, a paragraph between items")
        << fixture("word-numbered.rtf") << QString()
        << Formats{{"Steps", "list=none"},
                   {"Open", "list=decimal num=1."},
                   {"Sign", "list=decimal num=2."},
                   {"note", "list=none"},
                   {"Start", "list=decimal num=3."}}
        << Sizes{};
    QTest::newRow("older numbered list") << fixture("pn-numbered.rtf") << "Before\nFirst\nSecond\n"
                                         << Formats{{"Before", "list=none"},
                                                    {"First", "list=decimal num=1."},
                                                    {"Second", "list=decimal num=2."}}
                                         << Sizes{};
    QTest::newRow("wordpad bullets") << fixture("wordpad-bullets.rtf") << QString()
                                     << Formats{{"Things", "list=none"},
                                                {"A login", "list=disc li=8 fi=0"},
                                                {"A password", "list=disc"},
                                                {"That is all", "list=none"}}
                                     << Sizes{};
    // The label's punctuation and case are kept: a) and b) for letters, I. and II. for roman
    // numbers.
    QTest::newRow("wordpad letters and roman numbers")
        << fixture("wordpad-letters.rtf") << QString()
        << Formats{{"Balloons", "list=lower-alpha num=a)"},
                   {"Sound", "list=lower-alpha num=b)"},
                   {"Journal", "list=upper-roman num=I."},
                   {"Log", "list=upper-roman num=II."}}
        << Sizes{};
    // The list begins at 3, not 1, and its item indents come out as 48 and -24 pixels.
    QTest::newRow("older list starting at 3")
        << fixture("pn-start.rtf") << QString()
        << Formats{{"Continued", "list=none"},
                   {"Third", "list=decimal num=3. li=48 fi=-24"},
                   {"Fourth", "list=decimal num=4."},
                   {"After", "list=none"}}
        << Sizes{};
    // The roman sublevel starts again at i. under each new letter item.
    QTest::newRow("word list table, letters and a restarting roman sublevel")
        << fixture("word-listtable-letters.rtf") << QString()
        << Formats{{"Alerts", "list=none"},
                   {"Balloons", "list=lower-alpha num=a) level=1"},
                   {"In the tray", "list=lower-roman num=i. level=2"},
                   {"As notifications", "list=lower-roman num=ii."},
                   {"Journal", "list=lower-alpha num=b)"},
                   {"A file", "list=lower-roman num=i."}}
        << Sizes{};
    // The paragraph between items keeps its own indent of 48 pixels without becoming an item, and
    // numbering resumes at 4.
    QTest::newRow("word list table starting at 3, a paragraph between items")
        << fixture("word-listtable-start.rtf") << QString()
        << Formats{{"Steps", "list=none"},
                   {"Sign in", "list=decimal num=3."},
                   {"Use the login", "list=none li=48"},
                   {"Start", "list=decimal num=4."}}
        << Sizes{};
    QTest::newRow("word bullets from the list table")
        << fixture("word-bullets.rtf") << QString()
        << Formats{{"on a timer", "list=disc level=1"},
                   {"every few", "list=circle level=2"},
                   {"as you set", "list=square level=3"},
                   {"with a sound", "list=disc level=1"}}
        << Sizes{};
    QTest::newRow("writer bullets") << fixture("writer-bullets.rtf") << QString()
                                    << Formats{{"What the window", "list=none"},
                                               {"The signal", "list=disc"},
                                               {"its time", "list=circle"},
                                               {"to the second", "list=square"},
                                               {"The balance", "list=disc"}}
                                    << Sizes{};
    // A list draws its own level's number only: "A.1." shows as "1.".
    QTest::newRow("writer numbered levels") << fixture("writer-numbered.rtf") << QString()
                                            << Formats{{"Sign in", "list=upper-alpha num=A."},
                                                       {"Type the login", "list=decimal num=1."},
                                                       {"Type the password", "list=decimal num=2."},
                                                       {"Wait", "list=upper-alpha num=B."}}
                                            << Sizes{};
    QByteArray longNumbered = R"({\rtf1\ansi )";
    for (int i = 1; i <= 450; ++i)
        longNumbered += R"({\pntext )" + QByteArray::number(i) +
                        R"(.\tab}{\*\pn\pnlvlbody\pndec}\fi-360\li720 item)" +
                        QByteArray::number(i) + "\\par";
    // Each item carries its own \pntext number from 1 to 450; probes at 1, 200, 201 and 450 check
    // the numbering runs on unbroken.
    QTest::newRow("a long numbered list numbers on to its end")
        << longNumbered + "}" << QString()
        << Formats{{"item1", "list=decimal num=1."},
                   {"item200", "list=decimal num=200."},
                   {"item201", "list=decimal num=201."},
                   {"item450", "list=decimal num=450."}}
        << Sizes{};

    // Tables as the word processors write them.
    QTest::newRow("writer table, two paragraphs in a cell")
        << fixture("writer-table.rtf") << QString()
        << Formats{{"Signal types", "table=none"},
                   {"Kind", "table=2x3 cell=0,0 b widths=133.333,133.333,133.333 borders=1,1,1,0"},
                   {"Example", "cell=0,2 borders=1,1,1,1"},
                   {"Buy", "cell=1,0 -b"},
                   {"Open a long", "cell=1,1 blocks=2 -i"},
                   {"at the price", "cell=1,1 i"},
                   {"EURUSD", "cell=1,2 span=1x1"},
                   {"After the table", "table=none"}}
        << Sizes{};
    // The second row's cell edges differ from the first's, so the table gets three columns from
    // the edges of both rows, and the first row's wide cell spans two of them.
    QTest::newRow("writer table, a row of narrower cells")
        << fixture("writer-table-split.rtf") << QString()
        << Formats{{"Left half", "table=2x3 cell=0,0 span=1x2 widths=133.333,66.6667,200"},
                   {"Right half", "cell=0,2 span=1x1"},
                   {"one", "cell=1,0"},
                   {"two", "cell=1,1"},
                   {"three", "cell=1,2"},
                   {"After.", "table=none"}}
        << Sizes{};
    // A vertically merged cell shows as a 2x1 span; shading and the cell's text colour come
    // through as well.
    QTest::newRow("word table, a wide header and a cell merged down")
        << fixture("word-table-merged.rtf") << QString()
        << Formats{{"Last signals", "table=none"},
                   {"Signal", "table=3x3 cell=0,0 span=1x2 b shade=#d9d9d9 widths=127.2,120,120"},
                   {"Price", "cell=0,2 span=1x1"},
                   {"EURUSD", "cell=1,0 span=2x1 borders=1,1,1,1 -b"},
                   {"Buy", "cell=1,1 fg=#0000ff"},
                   {"Sell", "cell=2,1"},
                   {"1.0950", "cell=2,2"},
                   {"Prices are", "table=none"}}
        << Sizes{};
    // The older horizontal merge makes the first cell span two columns, with the third column left
    // on its own.
    QTest::newRow("word table, cells merged across the old way")
        << fixture("word-table-hmerge.rtf") << QString()
        << Formats{{"Accounts", "table=none"},
                   {"Both columns", "table=2x3 cell=0,0 span=1x2 borders=1,1,1,1"},
                   {"Third", "cell=0,2"},
                   {"2104571", "cell=1,0"},
                   {"$25.00", "cell=1,2"},
                   {"After.", "table=none"}}
        << Sizes{};
    QTest::newRow("wordpad table")
        << fixture("wordpad-table.rtf") << QString()
        << Formats{{"Вход", "table=none"},
                   {"Логин", "table=2x2 cell=0,0 borders=1,1,1,1 widths=191.667,192"},
                   {"demo123", "cell=1,1"}}
        << Sizes{};
    // The inner table sits in the outer first cell; blocks=3 counts only that cell's own
    // paragraphs, not the inner table's.
    QTest::newRow("word table in a table, read into its cell")
        << fixture("word-table-nested.rtf") << QString()
        << Formats{{"inner A", "table=1x2 cell=0,0"},
                   {"inner C", "cell=0,0"},
                   {"Outer left", "cell=0,0 blocks=3"},
                   {"Outer right", "cell=0,1"},
                   {"After.", "table=none"}}
        << Sizes{};
    // Without \trowd and \cellx, each cell gets a default fixed width of 192 pixels.
    QTest::newRow("cells without a row definition")
        << QByteArray(R"({\rtf1\ansi\intbl a\cell b\cell c\cell\row\intbl d\cell e\cell f\cell\row)"
                      R"(\pard after\par})")
        << QString()
        << Formats{{"a", "table=2x3 cell=0,0 widths=192,192,192"},
                   {"c", "cell=0,2"},
                   {"d", "cell=1,0"},
                   {"f", "cell=1,2"},
                   {"after", "table=none"}}
        << Sizes{};
    // An edge left of the one before gives a 1-pixel column instead of a negative one: 2000 twips
    // makes 133.333, then 1.
    QTest::newRow("cell edges out of order")
        << QByteArray(R"({\rtf1\ansi\trowd\cellx2000\cellx1000\intbl a\cell b\cell\row})")
        << QString() << Formats{{"a", "table=1x2 widths=133.333,1"}, {"b", "cell=0,1"}} << Sizes{};
    // The second row starts further left, so the first row's only cell spans both columns; the
    // columns are 500 and 1500 twips, 33.3333 and 100 pixels.
    QTest::newRow("a row starting left of the table")
        << QByteArray(R"({\rtf1\ansi\trowd\trleft1000\cellx2000\intbl a\cell\row)"
                      R"(\trowd\trleft0\cellx500\cellx2000\intbl b\cell c\cell\row})")
        << QString()
        << Formats{{"a", "table=2x2 cell=0,0 span=1x2 widths=33.3333,100"},
                   {"b", "cell=1,0"},
                   {"c", "cell=1,1"}}
        << Sizes{};
    QByteArray wideRow = R"({\rtf1\ansi\trowd)";
    for (int i = 1; i <= 100; ++i)
        wideRow += "\\cellx" + QByteArray::number(i * 100);
    for (int i = 1; i <= 100; ++i)
        wideRow += "\\intbl c" + QByteArray::number(i) + "\\cell";
    // 100 edges and 100 cells, yet the table holds 63 columns; the text of every cell past the
    // last column goes into cell 0,62.
    QTest::newRow("a row of more cells than a table has columns")
        << wideRow + "\\row}" << QString()
        << Formats{{"c1", "table=1x63 cell=0,0"}, {"c63", "cell=0,62"}, {"c100", "cell=0,62"}}
        << Sizes{};
    // Input ends without \row or closing braces; the cells read so far still form a table.
    QTest::newRow("input ending inside a table")
        << QByteArray(R"({\rtf1\ansi\trowd\cellx1000\cellx2000\intbl a\cell b)") << QString()
        << Formats{{"a", "table=1x2 cell=0,0"}, {"b", "cell=0,1"}} << Sizes{};
    // The extra cell's text joins the last cell's item, which is formatted
    // again; its list, left without items for a moment, is gone.
    QTest::newRow("a list item in a cell formatted twice")
        << QByteArray(R"({\rtf1\ansi\trowd\cellx1000\intbl a\cell\row)"
                      R"(\intbl\pnlvlblt b\cell c\cell\row\pard\pnlvlblt d\par})")
        << QString() << Formats{{"bc", "cell=1,0 list=disc"}, {"d", "table=none list=disc"}}
        << Sizes{};
    QByteArray longTable = R"({\rtf1\ansi )";
    for (int i = 0; i < 250; ++i)
        longTable += R"(\trowd\cellx1000\intbl r)" + QByteArray::number(i) + R"(x\cell\row)";
    // 250 rows become tables of 100, 100 and 50 rows: r100x opens the second table at row 0, and
    // r249x is row 49 of the third.
    QTest::newRow("a long table goes on in another") << longTable + "}" << QString()
                                                     << Formats{{"r0x", "table=100x1 cell=0,0"},
                                                                {"r99x", "table=100x1 cell=99,0"},
                                                                {"r100x", "table=100x1 cell=0,0"},
                                                                {"r249x", "table=50x1 cell=49,0"}}
                                                     << Sizes{};
    // The older form: \pndec gives a decimal list and \pntxta the text after the number.
    QTest::newRow("numbered list")
        << QByteArray(R"({\rtf1\ansi\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec{\pntxta .}})"
                      R"(\fi-360\li720 one\par{\pntext 2.\tab}two\par})")
        << "one\ntwo\n"
        << Formats{{"one", "list=decimal"}, {"two", "list=decimal"}} << Sizes{};

    // Pictures.
    QTest::newRow("png at its goal size")
        << QByteArray(R"({\rtf1\ansi a{\pict\pngblip\picw4\pich3\picwgoal600\pichgoal450 )") + png +
               "}b}"
        << QStringLiteral("a\uFFFCb") << Formats{{"b", "-b"}} << Sizes{QSizeF(40, 30)};
    // Without goal sizes the image's own 8x6 pixels are scaled by percent: 50% of 8 is 4 and 200%
    // of 6 is 12; the row above takes goal sizes of 600 and 450 twips as 40x30.
    QTest::newRow("jpeg at its own size, scaled")
        << QByteArray(R"({\rtf1\ansi{\pict\jpegblip\picscalex50\picscaley200 )") + jpeg + "}}"
        << QStringLiteral("\uFFFC") << Formats{} << Sizes{QSizeF(4, 12)};
    // \bin is followed by the given count of raw bytes after one space, read as they are, not as
    // hex.
    QTest::newRow("binary picture data")
        << QByteArray(R"({\rtf1\ansi{\pict\pngblip\bin)") +
               QByteArray::number(encoded(QSize(4, 3), "PNG").size()) + " " +
               encoded(QSize(4, 3), "PNG") + "}x}"
        << QStringLiteral("\uFFFCx") << Formats{} << Sizes{QSizeF(4, 3)};
    // The shape picture is shown and the \nonshppict twin dropped, so exactly one picture appears.
    QTest::newRow("shape picture shown once, its metafile twin skipped")
        << QByteArray(R"({\rtf1\ansi{\*\shppict{\pict\pngblip )") + png +
               R"(}}{\nonshppict{\pict\wmetafile8 0102}}end})"
        << QStringLiteral("\uFFFCend") << Formats{} << Sizes{QSizeF(4, 3)};
    // A metafile is not shown and leaves no object character in the text.
    QTest::newRow("unsupported picture kind")
        << QByteArray(R"({\rtf1\ansi a{\pict\wmetafile8\picw10\pich10 0102030405}b})") << "ab"
        << Formats{} << Sizes{};
    // Bytes that do not decode as an image also leave nothing in the text.
    QTest::newRow("corrupt picture data")
        << QByteArray(R"({\rtf1\ansi a{\pict\pngblip 89504e470d0a1a0a0000}b})") << "ab" << Formats{}
        << Sizes{};

    // Broken input: whatever could be read is shown.
    QTest::newRow("extra closing brace ends the document")
        << QByteArray(R"({\rtf1\ansi a}} b)") << "a" << Formats{} << Sizes{};
    // Unclosed groups at the end still give their text and formats; b is italic but not bold,
    // since the \b group was closed.
    QTest::newRow("missing closing braces") << QByteArray(R"({\rtf1\ansi {\b a} {\i b)") << "a b"
                                            << Formats{{"a", "b"}, {"b", "i -b"}} << Sizes{};
    // A \' cut short by the end of input yields nothing.
    QTest::newRow("truncated hex escape at the end")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251 ab\'c)") << "ab" << Formats{} << Sizes{};
    // A \' followed by non-hex characters yields nothing and the characters stay as text, so zz
    // survives; \'4 followed by a closing brace also yields nothing.
    QTest::newRow("malformed hex escape")
        << QByteArray(R"({\rtf1\ansi a\'zzb\'4})") << "azzb" << Formats{} << Sizes{};
    // Half the picture's hex digits and then the end of input: no picture is inserted.
    QTest::newRow("truncated picture")
        << QByteArray(R"({\rtf1\ansi a{\pict\pngblip )") + png.left(png.size() / 2) << "a"
        << Formats{} << Sizes{};
    // A backslash as the very last byte is dropped.
    QTest::newRow("lone backslash at the end")
        << QByteArray("{\\rtf1\\ansi a\\") << "a" << Formats{} << Sizes{};
    // A megabyte of letters after a backslash is one unknown control word ending at the space, and
    // b follows a directly.
    QTest::newRow("endless control word")
        << QByteArray("{\\rtf1\\ansi a\\") + QByteArray(1 << 20, 'x') + " b}"
        << "ab" << Formats{} << Sizes{};
    // Forty b's are not \b even though they start with b, so the text stays unbolded.
    QTest::newRow("overlong control word is not a known one")
        << QByteArray("{\\rtf1\\ansi \\") + QByteArray(40, 'b') + " b}"
        << "b" << Formats{{"b", "-b"}} << Sizes{};
    // Overlong numbers are limited: the \fs value ends up as 1638 points and the \li value as
    // -2112 pixels.
    QTest::newRow("endless number")
        << QByteArray("{\\rtf1\\ansi \\fs") + QByteArray(1 << 20, '9') + " big\\li-" +
               QByteArray(100, '9') + " x}"
        << "bigx" << Formats{{"big", "pt=1638"}, {"x", "li=-2112"}} << Sizes{};
    // 100000 nested groups: their content is dropped, but the text after them is read again once
    // they close.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1\\ansi start") + QByteArray(100000, '{') +
                                         "deep" + QByteArray(100000, '}') + " end}"
                                  << "start end" << Formats{} << Sizes{};
    // Never closed: only the text before the nesting is kept.
    QTest::newRow("deep nesting never closed")
        << QByteArray("{\\rtf1\\ansi x") + QByteArray(100000, '{') << "x" << Formats{} << Sizes{};
    // 150 groups inside the outer one stay within the limit, so \b inside them applies and ends
    // with them.
    QTest::newRow("nesting just within the limit")
        << QByteArray("{\\rtf1\\ansi ") + QByteArray(150, '{') + "\\b in" + QByteArray(150, '}') +
               "out}"
        << "inout" << Formats{{"in", "b"}, {"out", "-b"}} << Sizes{};
    // Input without an RTF header is still read, as text.
    QTest::newRow("not rtf at all")
        << QByteArray("just text") << "just text" << Formats{} << Sizes{};
    // Without a header, groups, \b and \par are still interpreted.
    QTest::newRow("not rtf, a group amid the text")
        << QByteArray(R"(a {\b b} c\par d)") << "a b c\nd"
        << Formats{{"b", "b"}, {"c", "-b"}, {"d", "-b"}} << Sizes{};
    // \pndec before any text makes both paragraphs decimal items; the empty group in between does
    // not end the list.
    QTest::newRow("not rtf, list paragraphs after a group")
        << QByteArray(R"(\pndec{}one\par two\par)") << "one\ntwo\n"
        << Formats{{"one", "list=decimal"}, {"two", "list=decimal"}} << Sizes{};
    // The largest int list id is accepted, and \ilvl1 on it gives the second level's circle.
    QTest::newRow("list id at the top of the int range")
        << QByteArray(R"({\rtf1\ansi\ls2147483647 one\par\ls2147483647\ilvl1 two\par})")
        << "one\ntwo\n"
        << Formats{{"one", "list=disc"}, {"two", "list=circle"}} << Sizes{};
    // The smallest int level is accepted and gives a decimal list.
    QTest::newRow("list level at the bottom of the int range")
        << QByteArray(R"({\rtf1\ansi\pnlvl-2147483648 one\par})") << "one\n"
        << Formats{{"one", "list=decimal"}} << Sizes{};
    const QByteArray words = QByteArray("word ").repeated(8000);
    // 8000 five-character words make one long paragraph that the reader splits into blocks of
    // 3276, 3276 and 1448 words (3276 words being 16380 characters); the continuations stay in the
    // list, the part with end does not.
    QTest::newRow("a paragraph longer than a block goes on in others")
        << QByteArray(R"({\rtf1\ansi\pard{\pntext\'b7\tab}{\*\pn\pnlvlblt}\fi-360\li720 )") +
               words + R"(end\par\pard after\par})"
        << QString("word ").repeated(3276) + u'\n' + QString("word ").repeated(3276) + u'\n' +
               QString("word ").repeated(1448) + "end\nafter\n"
        << Formats{{"word", "list=disc"}, {"end", "list=none li=48 fi=0"}, {"after", "li=0"}}
        << Sizes{};
    // Empty input gives an empty document with no error.
    QTest::newRow("empty") << QByteArray() << "" << Formats{} << Sizes{};
    // The explicit length of 18 keeps the NUL byte in the array; NUL and 0x01 are both left out of
    // the text.
    QTest::newRow("control bytes dropped") << QByteArray("{\\rtf1\\ansi a\0b\x01"
                                                         "c}",
                                                         18)
                                           << "abc" << Formats{} << Sizes{};
}

void TestRtfReader::reads() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(Formats, formats);
    QFETCH(Sizes, pictures);

    QTextDocument document;
    loadRtf(&document, rtf);
    // Before comparing, U+2029 becomes \n, so rows write paragraphs as \n, while the line
    // separator U+2028 stays as it is.
    if (!text.isNull()) // a null text: only the formats matter
        QCOMPARE(document.toRawText().replace(QChar::ParagraphSeparator, u'\n'), text);
    // describe echoes want when everything matches, so a failing probe shows the whole actual line
    // next to the expected one.
    for (const FormatAt& format : formats)
        QCOMPARE(rtf_probe::describe(document, format.anchor, format.want), format.want);
    // An empty paragraph at the end, after the last list item, is no item.
    if (document.lastBlock().length() <= 1)
        QCOMPARE(document.lastBlock().textList(), nullptr);
    // Pictures are compared in document order, and each must have a loaded image resource behind
    // it, not just a display size.
    const QList<rtf_probe::Picture> found = rtf_probe::pictures(document);
    QCOMPARE(found.size(), pictures.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].size, pictures[i]);
        QVERIFY2(!found[i].imageSize.isEmpty(), "the picture's image resource is missing");
    }
}

// Loading replaces earlier content entirely and leaves nothing to undo, so the old text cannot
// come back through undo.
void TestRtfReader::replacesWholeContent() {
    QTextDocument document;
    document.setPlainText(QStringLiteral("old text"));
    loadRtf(&document, R"({\rtf1\ansi {\b new}})");
    QCOMPARE(document.toPlainText(), QStringLiteral("new"));
    QVERIFY(!document.isUndoAvailable());
}

void TestRtfReader::defaultTabStops() {
    QTextDocument document;
    loadRtf(&document, R"({\rtf1\ansi a\tab b})");
    // The default tab stop is 48 pixels; \deftab1440 twips, divided by 15, gives 96.
    QCOMPARE(document.defaultTextOption().tabStopDistance(), 48.0); // half an inch
    loadRtf(&document, R"({\rtf1\ansi\deftab1440 a\tab b})");
    QCOMPARE(document.defaultTextOption().tabStopDistance(), 96.0);
}

// A one-line file with 1251 escapes is written to the test environment's directory and loaded by
// path.
void TestRtfReader::loadsFile() {
    TestEnvironment environment;
    const QString path = environment.path(QStringLiteral("page.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({\rtf1\ansi\ansicpg1251 \'f1\'f2\'f0\'e0\'ed\'e8\'f6\'e0})");
    file.close();

    QTextDocument document;
    loadRtfFile(&document, path);
    QCOMPARE(document.toPlainText(), QStringLiteral("страница"));
}

// A failed load throws EFileError with the system's reason and leaves the document as it was,
// formatting included.
void TestRtfReader::missingFileKeepsDocument() {
    TestEnvironment environment;
    const QString path = environment.path(QStringLiteral("s3.rtf"));
    QTextDocument document;
    loadRtf(&document, R"({\rtf1\ansi shown {\b before}})");

    try {
        loadRtfFile(&document, path);
        QFAIL("a missing file was read");
    } catch (const EFileError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(path));
    }
    QCOMPARE(document.toPlainText(), QStringLiteral("shown before"));
    QCOMPARE(rtf_probe::describe(document, QStringLiteral("before"), QStringLiteral("b")),
             QStringLiteral("b"));

    // A relative name is reported with its full path.
    const QString cwd = QDir::currentPath();
    // With the working directory moved, s4.rtf is relative to the temp directory; the message
    // names it under the canonical path.
    QDir::setCurrent(environment.temp());
    try {
        loadRtfFile(&document, QStringLiteral("s4.rtf"));
        QFAIL("a missing file was read");
    } catch (const EFileError& e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1/s4.rtf\". No such file or "
                                             "directory")
                                  .arg(QDir(environment.temp()).canonicalPath()));
    }
    // Put back so that later checks and tests see the original directory.
    QDir::setCurrent(cwd);
    QCOMPARE(document.toPlainText(), QStringLiteral("shown before"));
}

void TestRtfReader::fileSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refused");
    // Exactly kMaxRtfFileBytes is allowed; one byte more is refused.
    QTest::newRow("at the limit") << kMaxRtfFileBytes << false;
    QTest::newRow("one byte over") << kMaxRtfFileBytes + 1 << true;
    // Shifting by 4 makes sixteen times the limit.
    QTest::newRow("far over") << (kMaxRtfFileBytes << 4) << true;
}

void TestRtfReader::fileSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, refused);
    TestEnvironment environment;
    const QString path = environment.path(QStringLiteral("s2.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({\rtf1\ansi big})");
    // Padded with zero bytes after the document's end; the file stays sparse.
    QVERIFY(file.resize(size));
    file.close();

    QTextDocument document;
    // Known content that must survive a refused load unchanged.
    loadRtf(&document, R"({\rtf1\ansi shown})");
    try {
        loadRtfFile(&document, path);
        QVERIFY2(!refused, "an oversized file was read");
        // The zero bytes after the closing brace add no text.
        QCOMPARE(document.toPlainText(), QStringLiteral("big"));
    } catch (const EFileError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        QCOMPARE(
            e.message(),
            QStringLiteral("Cannot open file \"%1\". The file is larger than 8 MiB.").arg(path));
        QCOMPARE(document.toPlainText(), QStringLiteral("shown"));
    }
}

void TestRtfReader::manyEmptyParagraphs() {
    // Nearly the largest file accepted, all paragraph breaks: it loads with
    // its beginning, and the blocks stay few enough to lay out.
    const QByteArray unit = "\\par";
    // As many four-byte \par units as fit in the limit minus 64 bytes, which leaves room for the
    // header and the closing text.
    const qsizetype count = (kMaxRtfFileBytes - 64) / unit.size();
    QByteArray rtf = R"({\rtf1\ansi first)";
    rtf.reserve(kMaxRtfFileBytes);
    for (qsizetype i = 0; i < count; ++i)
        rtf += unit;
    rtf += " last}";
    QVERIFY(rtf.size() <= kMaxRtfFileBytes);

    QTextDocument document;
    loadRtf(&document, rtf);
    // Fewer than a tenth as many blocks as \par commands: the reader does not keep a block for
    // each empty paragraph.
    QVERIFY(document.blockCount() < count / 10);
    QCOMPARE(document.firstBlock().text(), QStringLiteral("first"));
}

// Loads a 200-line file into a small read-only edit twice; each load must show the top with the
// cursor at 0, even after the previous view was scrolled and moved to the end.
void TestRtfReader::textBoxShowsPageFromTop() {
    TestEnvironment environment;
    QByteArray rtf = R"({\rtf1\ansi )";
    for (int i = 0; i < 200; ++i)
        rtf += "line " + QByteArray::number(i) + "\\par\r\n";
    rtf += "}";
    const QString path = environment.path(QStringLiteral("long.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rtf);
    file.close();

    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(465, 321);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    for (int round = 0; round < 2; ++round) {
        loadRtfFile(&edit, path);
        // Lets layout run so the scroll bar's range is set before it is checked.
        QCoreApplication::processEvents();
        // A positive maximum shows the page is taller than the view, so a value of 0 means the top
        // is shown.
        QVERIFY(edit.verticalScrollBar()->maximum() > 0);
        QCOMPARE(edit.verticalScrollBar()->value(), 0);
        QCOMPARE(edit.textCursor().position(), 0);
        // Read down the page; the next load starts from the top again.
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        edit.moveCursor(QTextCursor::End);
    }

    // A missing file throws, and the edit keeps the page loaded before.
    try {
        loadRtfFile(&edit, environment.path(QStringLiteral("missing.rtf")));
        QFAIL("a missing file was read");
    } catch (const EFileError&) {
    }
    QVERIFY(edit.toPlainText().startsWith(QStringLiteral("line 0\nline 1\n")));
}

QTEST_MAIN(TestRtfReader)
#include "test_rtf_reader.moc"
