#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A command line that does not fit the usage: exit status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The words of a command line, taken apart option by option.
class Arguments {
public:
    explicit Arguments(QStringList words);

    // "--name VALUE" or "--name=VALUE", removed from the list; a name without
    // a value is a UsageError.
    std::optional<QString> takeOption(const QString& name);
    QString requireOption(const QString& name);

    // The next word, once the command's options are taken; a missing word, or
    // an option nobody took, is a UsageError.
    QString takeWord(const QString& what);

    // Nothing may be left over once a command has taken what it needs.
    void requireEmpty() const;

    bool isEmpty() const { return m_words.isEmpty(); }

private:
    QStringList m_words;
};

// A whole number in [low, high], else a UsageError naming the argument.
int parseInteger(const QString& text, int low, int high, const QString& what);
