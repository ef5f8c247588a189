#pragma once

#include <QString>

#include <optional>

// Money as whole cents. Text form: digits, optionally a point and one or two
// decimals ("12", "12.5", "12.50"); no sign, no thousands separators.
std::optional<qint64> parseAmount(const QString& text);
QString formatAmount(qint64 cents); // "12.50"
