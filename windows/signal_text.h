#pragma once

#include <QString>
#include <QtGlobal>

// The rules for the text CheckSignal answers with. A text of at most five
// characters carries no signal ("-1" zero balance, "-2" no subscription);
// a longer one is a signal whose first line is its integer id.
namespace SignalText {

inline const QString kZeroBalance = QStringLiteral("-1");
inline const QString kNoSubscription = QStringLiteral("-2");

bool isSignal(const QString& text);

// Every line break (CR LF, lone CR, lone LF) as CR LF.
QString withCrLf(const QString& text);

// The text up to its first line break (any kind).
QString firstLine(const QString& text);

// The text after its first line and that line's break; empty when it has one line.
QString withoutFirstLine(const QString& text);

// A signal's id: a decimal integer that fits 32 bits and nothing else on the
// line. Throws EConvertError "'<line>' is not a valid integer value" otherwise.
qint32 parseId(const QString& line);

} // namespace SignalText
