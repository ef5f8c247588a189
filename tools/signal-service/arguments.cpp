/*
 * Hands out a command line piece by piece. takeOption removes a named option from anywhere in the
 * word list, takeWord removes the first remaining word, and requireEmpty checks nothing is left.
 * Options must be taken first, since takeWord refuses a leading --word.
 */
#include "arguments.h"

Arguments::Arguments(QStringList words)
    : m_words(std::move(words)) {}

std::optional<QString> Arguments::takeOption(const QString& name) {
    const QString flag = QStringLiteral("--") + name;
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        const QString& word = m_words[i];
        if (word == flag) {
            // The word after the flag is taken as its value even if it starts with --, so "--db
            // --file" gives db the value "--file".
            if (i + 1 >= m_words.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(flag));
            const QString value = m_words[i + 1];
            m_words.remove(i, 2);
            return value;
        }
        // Only the first occurrence is removed; a repeated option stays for a later takeOption or
        // is reported as left over.
        if (word.startsWith(flag + u'=')) {
            const QString value = word.mid(flag.size() + 1);
            m_words.remove(i);
            return value;
        }
    }
    return std::nullopt;
}

QString Arguments::requireOption(const QString& name) {
    std::optional<QString> value = takeOption(name);
    if (!value)
        throw UsageError(QStringLiteral("--%1 is required").arg(name));
    return *value;
}

QString Arguments::takeWord(const QString& what) {
    if (m_words.isEmpty())
        throw UsageError(QStringLiteral("missing %1").arg(what));
    if (m_words.front().startsWith(QStringLiteral("--")))
        throw UsageError(QStringLiteral("unknown option '%1'").arg(m_words.front()));
    return m_words.takeFirst();
}

void Arguments::requireEmpty() const {
    if (!m_words.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument '%1'").arg(m_words.front()));
}

int parseInteger(const QString& text, int low, int high, const QString& what) {
    bool ok = false;
    // toInt fails on empty or non-numeric text and on values beyond int range; these all get the
    // same message.
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        throw UsageError(QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                             .arg(what, QString::number(low), QString::number(high), text));
    return value;
}
