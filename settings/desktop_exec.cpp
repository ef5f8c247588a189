/*
 * Converts between a program path and a desktop entry's Exec value in two layers. Writing quotes
 * the argument by the Exec rules, doubles its %, and then applies the string type's backslash
 * escapes to the whole value. programFromDesktopExec undoes these layers in reverse order and
 * keeps only the first argument.
 */
#include "settings/desktop_exec.h"

namespace {

bool isReserved(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
}

bool needsQuoting(const QString& argument) {
    if (argument.isEmpty())
        return true;
    for (QChar c : argument) {
        if (isReserved(c))
            return true;
    }
    return false;
}

bool escapedInQuotes(QChar c) {
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

QString quoted(const QString& argument) {
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        if (escapedInQuotes(c))
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// The string type's escapes, applied to the whole value.
QString escapeString(const QString& value) {
    QString out;
    for (QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeString(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else {
            // Not an escape of the string type: kept as written.
            out += c;
            out += next;
        }
    }
    return out;
}

// Skips leading blanks, then reads one argument. A quoted argument runs to the closing quote with
// its escapes undone, and an unclosed quote runs to the end; an unquoted one ends at the next
// space or tab.
QString firstArgument(const QString& command) {
    qsizetype i = 0;
    while (i < command.size() && (command[i] == u' ' || command[i] == u'\t'))
        ++i;
    QString argument;
    if (i < command.size() && command[i] == u'"') {
        for (++i; i < command.size() && command[i] != u'"'; ++i) {
            if (command[i] == u'\\' && i + 1 < command.size() && escapedInQuotes(command[i + 1]))
                ++i;
            argument += command[i];
        }
        return argument;
    }
    for (; i < command.size() && command[i] != u' ' && command[i] != u'\t'; ++i)
        argument += command[i];
    return argument;
}

} // namespace

QString desktopExecValue(const QString& program) {
    QString argument = needsQuoting(program) ? quoted(program) : program;
    // % is doubled after quoting, so nothing in the program's own text is later read as a field
    // code.
    argument.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // Traced example: /a$b is quoted to "/a\$b", and escapeString then doubles the backslash, so
    // the Exec line reads "/a\\$b".
    return escapeString(argument);
}

QString programFromDesktopExec(const QString& value) {
    // %% is restored only after the argument is taken, reversing the order used when writing.
    return firstArgument(unescapeString(value)).replace(QStringLiteral("%%"), QStringLiteral("%"));
}
