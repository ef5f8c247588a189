/*
 * Converts between money text and whole cents. parseAmount accepts up to 13 digits with up to two
 * decimals; formatAmount writes a signed value with exactly two decimals.
 */
#include "amount.h"

#include <QRegularExpression>

namespace {

// Far beyond any balance, and far from overflowing cents.
constexpr qint64 kMaxUnits = 1'000'000'000'000;

} // namespace

std::optional<qint64> parseAmount(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,13})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 units = match.captured(1).toLongLong();
    if (units > kMaxUnits)
        return std::nullopt;
    // A single decimal is padded on the right, so "12.5" gives 12*100 + 50 = 1250, and no decimals
    // give "00".
    const QString fraction = match.captured(2).leftJustified(2, u'0');
    return units * 100 + fraction.toLongLong();
}

QString formatAmount(qint64 cents) {
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return sign + QString::number(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}
