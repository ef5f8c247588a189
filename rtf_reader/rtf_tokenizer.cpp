/*
 * Turns RTF bytes into tokens one at a time, keeping only a position in the data. Token names are
 * views into that data, so they stay valid only while it does. next() skips line ends and chooses
 * by the first byte: a brace gives a group token, a backslash goes to readControl, and anything
 * else goes to readText.
 */
#include "rtf_reader/rtf_tokenizer.h"

#include <algorithm>
#include <limits>

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

RtfToken RtfTokenizer::next() {
    // Line ends between tokens carry no meaning in RTF.
    while (m_pos < m_data.size() && (m_data[m_pos] == '\r' || m_data[m_pos] == '\n'))
        ++m_pos;
    RtfToken token;
    if (m_pos >= m_data.size())
        return token;
    switch (m_data[m_pos]) {
    case '{':
        ++m_pos;
        token.kind = RtfToken::GroupStart;
        return token;
    case '}':
        ++m_pos;
        token.kind = RtfToken::GroupEnd;
        return token;
    case '\\':
        ++m_pos;
        return readControl();
    default:
        return readText();
    }
}

RtfToken RtfTokenizer::readText() {
    const qsizetype start = m_pos;
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos];
        // Stops at every byte that next() handles itself, so a run never takes in a brace, a
        // control or a line end.
        if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n')
            break;
        ++m_pos;
    }
    RtfToken token;
    token.kind = RtfToken::Text;
    token.name = m_data.sliced(start, m_pos - start);
    return token;
}

RtfToken RtfTokenizer::readControl() {
    RtfToken token;
    if (m_pos >= m_data.size())
        return token; // a lone backslash at the very end
    const char first = m_data[m_pos];

    if (!isLetter(first)) {
        ++m_pos;
        if (first == '\'') {
            // \'hh: a byte in the current code page. A truncated escape is dropped.
            const int high = m_pos < m_data.size() ? rtfHexValue(m_data[m_pos]) : -1;
            const int low = m_pos + 1 < m_data.size() ? rtfHexValue(m_data[m_pos + 1]) : -1;
            if (high < 0 || low < 0) {
                // With a good first digit and a bad second one, only the first is consumed. For
                // example, \'4z gives empty text and leaves 'z' to be read as the next text.
                m_pos += high < 0 ? 0 : 1;
                token.kind = RtfToken::Text;
                return token; // empty text: nothing to show
            }
            m_pos += 2;
            token.kind = RtfToken::HexByte;
            // For example, \'e9 gives 14 * 16 + 9 = 233.
            token.byte = static_cast<uint8_t>(high * 16 + low);
            return token;
        }
        if (first == '\\' || first == '{' || first == '}') {
            token.kind = RtfToken::Text;
            // The name is a view of the escaped character, one byte before m_pos, so \{ gives the
            // text {.
            token.name = m_data.sliced(m_pos - 1, 1);
            return token;
        }
        if (first == '\r' || first == '\n') {
            // A backslash before a line end is a paragraph mark.
            token.kind = RtfToken::Word;
            token.name = "par";
            return token;
        }
        token.kind = RtfToken::Symbol;
        token.symbol = first;
        return token;
    }

    const qsizetype start = m_pos;
    while (m_pos < m_data.size() && isLetter(m_data[m_pos]))
        ++m_pos;
    token.kind = RtfToken::Word;
    // An overlong word still consumes its parameter and space, but its name stays empty, so no
    // handler matches it.
    if (m_pos - start <= kMaxWordLength)
        token.name = m_data.sliced(start, m_pos - start);

    bool negative = false;
    // A '-' is taken as a sign only when a digit follows it; otherwise it is left for the next
    // token.
    if (m_pos < m_data.size() && m_data[m_pos] == '-' && m_pos + 1 < m_data.size() &&
        isDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < m_data.size() && isDigit(m_data[m_pos])) {
        token.hasParam = true;
        int64_t value = 0;
        constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
        while (m_pos < m_data.size() && isDigit(m_data[m_pos])) {
            // Digits stop adding up once the value reaches 2^31, which keeps the int64 from
            // overflowing; the rest are still consumed. This lets -2147483648 come out exact,
            // while larger magnitudes clamp.
            if (value < limit)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        value = negative ? -value : value;
        if (value > std::numeric_limits<int32_t>::max())
            value = std::numeric_limits<int32_t>::max();
        if (value < std::numeric_limits<int32_t>::min())
            value = std::numeric_limits<int32_t>::min();
        token.param = static_cast<int32_t>(value);
    }
    // One space ends a control word and belongs to it.
    if (m_pos < m_data.size() && m_data[m_pos] == ' ')
        ++m_pos;

    // For \binN, the next N bytes, clamped to what remains, become one Binary token, so braces and
    // backslashes inside it are not read as syntax. A negative N takes no bytes.
    if (token.name == "bin" && token.hasParam) {
        const qsizetype count = std::clamp<qsizetype>(token.param, 0, m_data.size() - m_pos);
        token.kind = RtfToken::Binary;
        token.name = m_data.sliced(m_pos, count);
        m_pos += count;
    }
    return token;
}

int rtfHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
