/*
 * Screens a document for QXmlStreamReader in one forward pass. checkXmlShape chooses byte or
 * UTF-16 units, and ShapeScanner jumps from each '<' past the construct it opens, counting depth,
 * attributes and namespace declarations. locate turns the first breach's offset into a line and
 * column. The scanner keeps one stack entry per open non-empty element holding that element's
 * declaration count, so each end tag removes what its start tag added. A construct cut short ends
 * the scan without a breach, and readNestedText gathers element text with a loop over the reader.
 */
#include "xml/bounded_xml.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <string_view>
#include <vector>

namespace halvecor {

namespace {

// The first limit broken: its message and the code-unit offset of the '<' opening the offending
// construct.
struct Breach {
    QString reason;
    qsizetype offset = 0;
};

bool isSpace(char32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// One pass over the markup: comments, CDATA sections and processing
// instructions are skipped whole, quoted attribute values too, so a "<" or
// "=" inside them counts for nothing. Every attribute has an "=" outside its
// value, so counting those never counts fewer attributes than the reader finds.
template <typename Unit> class ShapeScanner {
public:
    using View = std::basic_string_view<Unit>;

    ShapeScanner(View text, const XmlLimits& limits)
        : m_text(text)
        , m_limits(limits) {}

    // Each round finds the next '<' and resumes just past the construct it opens, so the scan
    // never steps back.
    std::optional<Breach> scan() {
        qsizetype pos = 0;
        while (true) {
            const auto open = m_text.find(Unit('<'), pos);
            if (open == View::npos)
                return std::nullopt;
            pos = static_cast<qsizetype>(open);
            qsizetype next = 0;
            if (startsWith(pos, "<?"))
                next = skipPast(pos + 2, "?>");
            else if (startsWith(pos, "<!--"))
                next = skipPast(pos + 4, "-->");
            else if (startsWith(pos, "<![CDATA["))
                next = skipPast(pos + 9, "]]>");
            else if (startsWith(pos, "<!"))
                return Breach{QStringLiteral("The document must not contain a document type "
                                             "declaration"),
                              pos};
            else if (startsWith(pos, "</"))
                next = endTag(pos);
            else if (auto breach = startTag(pos, next))
                return breach;
            if (next < 0)
                return std::nullopt; // cut short: the reader says so
            pos = next;
        }
    }

private:
    bool startsWith(qsizetype at, std::string_view ascii) const {
        // at is the position of a found '<', so it never exceeds the size and the subtraction
        // cannot wrap.
        if (m_text.size() - static_cast<size_t>(at) < ascii.size())
            return false;
        for (size_t i = 0; i < ascii.size(); ++i) {
            if (m_text[static_cast<size_t>(at) + i] != Unit(ascii[i]))
                return false;
        }
        return true;
    }

    // Just past the next ascii at or after from, or -1.
    qsizetype skipPast(qsizetype from, std::string_view ascii) const {
        // The ascii widened to the unit type so find compares whole units; the patterns passed
        // here are at most three characters.
        Unit pattern[9] = {};
        for (size_t i = 0; i < ascii.size(); ++i)
            pattern[i] = Unit(ascii[i]);
        const auto at = m_text.find(View(pattern, ascii.size()), static_cast<size_t>(from));
        return at == View::npos ? -1 : static_cast<qsizetype>(at + ascii.size());
    }

    qsizetype endTag(qsizetype pos) {
        // An end tag with nothing open changes nothing and is left to the reader.
        if (!m_declarations.empty()) {
            m_inScope -= m_declarations.back();
            m_declarations.pop_back();
        }
        return skipPast(pos + 2, ">");
    }

    // Sets next past the tag (-1 when it is cut short).
    std::optional<Breach> startTag(qsizetype pos, qsizetype& next) {
        int attributes = 0;
        int declarations = 0;
        // tokenStart and tokenEnd bound the latest run of non-space characters outside quotes, so
        // at an '=' they hold the attribute name even with spaces before it: in <a xmlns:p = "u">
        // the name is xmlns:p.
        size_t tokenStart = 0;
        size_t tokenEnd = 0;
        bool inToken = false;
        Unit last = 0; // the last character outside white space
        size_t i = static_cast<size_t>(pos) + 1;
        for (; i < m_text.size(); ++i) {
            const Unit c = m_text[i];
            if (c == Unit('>'))
                break;
            // A quoted value is skipped to its matching quote, so '>' or '=' inside it counts for
            // nothing; with no closing quote the tag is cut short.
            if (c == Unit('"') || c == Unit('\'')) {
                const auto close = m_text.find(c, i + 1);
                if (close == View::npos) {
                    next = -1;
                    return std::nullopt;
                }
                i = close;
                last = c;
                inToken = false;
            } else if (c == Unit('=')) {
                if (++attributes > m_limits.maxAttributes)
                    return Breach{QStringLiteral("An element has more than %1 attributes")
                                      .arg(m_limits.maxAttributes),
                                  pos};
                // Short-circuiting raises declarations only for xmlns names; with 256 in scope and
                // the default limit, one more makes 257 and breaks it.
                if (isDeclaration(m_text.substr(tokenStart, tokenEnd - tokenStart)) &&
                    m_inScope + ++declarations > m_limits.maxNamespacesInScope)
                    return Breach{QStringLiteral("More than %1 namespace declarations are in scope")
                                      .arg(m_limits.maxNamespacesInScope),
                                  pos};
                last = c;
                inToken = false;
            } else if (isSpace(c)) {
                inToken = false;
            } else {
                if (!inToken)
                    tokenStart = i;
                inToken = true;
                tokenEnd = i + 1;
                last = c;
            }
        }
        if (i == m_text.size()) {
            next = -1;
            return std::nullopt;
        }
        // The depth check below counts the new element itself: with maxDepth 64 and 64 elements
        // open, the next start tag is refused.
        next = static_cast<qsizetype>(i) + 1;
        // An empty element is a level too, though nothing of it stays in scope.
        if (static_cast<int>(m_declarations.size()) >= m_limits.maxDepth)
            return Breach{QStringLiteral("The document is nested deeper than %1 elements")
                              .arg(m_limits.maxDepth),
                          pos};
        // last is '/' only for an empty element such as <a/>; a quoted value sets last to the
        // quote, so <a b="/"> still opens a level.
        if (last != Unit('/')) {
            m_declarations.push_back(declarations);
            m_inScope += declarations;
        }
        return std::nullopt;
    }

    // True for xmlns itself and for xmlns:prefix, false for a name like xmlnsx.
    static bool isDeclaration(View name) {
        static constexpr std::string_view xmlns = "xmlns";
        if (name.size() < xmlns.size())
            return false;
        for (size_t i = 0; i < xmlns.size(); ++i) {
            if (name[i] != Unit(xmlns[i]))
                return false;
        }
        return name.size() == xmlns.size() || name[xmlns.size()] == Unit(':');
    }

    View m_text;
    const XmlLimits& m_limits;
    std::vector<int> m_declarations; // per open element
    int m_inScope = 0;
};

// Where offset lies, counted as the reader counts: lines by LF, columns in
// characters (a UTF-8 sequence or a surrogate pair is one).
template <typename Unit>
XmlShapeError locate(std::basic_string_view<Unit> text, const Breach& breach) {
    XmlShapeError error{breach.reason, 1, 1};
    for (qsizetype i = 0; i < breach.offset; ++i) {
        const auto c = static_cast<char32_t>(text[static_cast<size_t>(i)]);
        if (c == u'\n') {
            ++error.line;
            error.column = 1;
        } else if constexpr (sizeof(Unit) == 1) {
            // Only UTF-8 continuation bytes, 10xxxxxx, are skipped, so each multibyte sequence
            // adds one column.
            if ((c & 0xC0) != 0x80)
                ++error.column;
        } else if (!QChar::isLowSurrogate(c)) {
            ++error.column;
        }
    }
    return error;
}

template <typename Unit>
std::optional<XmlShapeError> check(std::basic_string_view<Unit> text, const XmlLimits& limits) {
    const std::optional<Breach> breach = ShapeScanner<Unit>(text, limits).scan();
    if (!breach)
        return std::nullopt;
    return locate(text, *breach);
}

bool isWide(QStringConverter::Encoding encoding) {
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return true;
    default:
        return false;
    }
}

} // namespace

QString XmlShapeError::message() const {
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(reason, QString::number(line), QString::number(column));
}

std::optional<XmlShapeError> checkXmlShape(const QByteArray& document, const XmlLimits& limits) {
    // encodingForData judges by a byte order mark or by how the expected first '<' is encoded.
    const auto encoding = QStringDecoder::encodingForData(document, u'<');
    // Wide documents are scanned decoded, so offsets and columns are in UTF-16 units; any other
    // result, or none, leaves the raw bytes.
    if (encoding && isWide(*encoding)) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder.decode(document);
        return check(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<size_t>(text.size())),
                     limits);
    }
    return check(std::string_view(document.constData(), static_cast<size_t>(document.size())),
                 limits);
}

// Starts at depth 1 for the element the reader sits on; the loop ends at its matching end, or with
// the text so far when the reader reaches its end or an error.
std::optional<QString> readNestedText(QXmlStreamReader& xml, qsizetype maxLength) {
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            // Checked after each append, so text of exactly maxLength passes; with maxLength 0 any
            // non-empty piece fails.
            if (maxLength >= 0 && text.size() > maxLength)
                return std::nullopt;
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace halvecor
