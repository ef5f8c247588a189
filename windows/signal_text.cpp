/*
 * Text helpers for the service's replies. A reply longer than five characters counts as a signal.
 * Its first line is the id, parsed as a 32-bit integer, and the rest is the body. Line breaks of
 * any kind can be rewritten as CR LF.
 */
#include "windows/signal_text.h"

#include "app/errors.h"

#include <limits>

namespace SignalText {

namespace {

// Where the first line ends, and how long its break is (0 when there is none).
qsizetype firstBreak(const QString& text, qsizetype* breakLength) {
    // For example, "12\r\nab" gives 2 with break length 2, and "12\rab" gives 2 with length 1. A
    // text with no break gives its size and length 0.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            *breakLength = 1;
            return i;
        }
        if (c == u'\r') {
            *breakLength = (i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
            return i;
        }
    }
    *breakLength = 0;
    return text.size();
}

} // namespace

bool isSignal(const QString& text) {
    // Only the length decides: "12345" is not a signal, but "123456" is.
    return text.size() > 5;
}

QString withCrLf(const QString& text) {
    // Copied a run of plain characters at a time: signals of megabytes pass here.
    const QStringView view(text);
    QString result;
    qsizetype from = 0;
    while (from < view.size()) {
        qsizetype at = from;
        while (at < view.size() && view[at] != u'\r' && view[at] != u'\n')
            ++at;
        // Returning text itself shares its data instead of building a copy.
        if (from == 0 && at == view.size())
            return text; // no break at all: nothing to copy
        // Reserved once, with room for about one added LF per 16 characters.
        if (result.isNull())
            result.reserve(text.size() + text.size() / 16);
        result.append(view.sliced(from, at - from));
        if (at == view.size())
            break;
        result.append(QLatin1String("\r\n"));
        // A CR LF pair is skipped as one break, and a lone CR or LF counts as one too. Each
        // becomes CR LF, so "a\rb\nc" gives "a\r\nb\r\nc".
        from = at + ((view[at] == u'\r' && at + 1 < view.size() && view[at + 1] == u'\n') ? 2 : 1);
    }
    return result;
}

QString firstLine(const QString& text) {
    qsizetype breakLength = 0;
    return text.left(firstBreak(text, &breakLength));
}

QString withoutFirstLine(const QString& text) {
    qsizetype breakLength = 0;
    const qsizetype end = firstBreak(text, &breakLength);
    // A text without any break has no body, so a one-line reply yields an empty string, not the
    // whole text.
    return breakLength == 0 ? QString() : text.mid(end + breakLength);
}

qint32 parseId(const QString& line) {
    const auto invalid = [&line] {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(line));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < line.size() && (line.at(i) == u'-' || line.at(i) == u'+')) {
        negative = line.at(i) == u'-';
        ++i;
    }
    // An empty line or a lone sign is rejected.
    if (i == line.size())
        throw invalid();
    qint64 value = 0;
    // The negative limit is 2147483648, one more than the positive limit, so "-2147483648" parses.
    // The 64-bit value cannot overflow because it is checked against the limit after each digit.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min())
                                  : qint64(std::numeric_limits<qint32>::max());
    for (; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        // Spaces, decimal points and non-ASCII digits are all rejected.
        if (c < u'0' || c > u'9')
            throw invalid();
        value = value * 10 + (c - u'0');
        if (value > limit)
            throw invalid();
    }
    return static_cast<qint32>(negative ? -value : value);
}

} // namespace SignalText
