/*
 * Builds stored values of each kind and reads their JSON data back, each reader answering nothing
 * when the data does not fit. Binary data travels as base64 text. kindName and kindFromName map
 * the kinds to and from the file's type names.
 */
#include "settings/stored_value.h"

#include <cmath>

StoredValue StoredValue::dword(qint32 number) {
    return {ValueKind::Dword, QJsonValue(number)};
}

StoredValue StoredValue::text(const QString& text) {
    return {ValueKind::String, QJsonValue(text)};
}

StoredValue StoredValue::binary(const QByteArray& bytes) {
    // Base64 is ASCII, so Latin-1 turns it into text without loss.
    return {ValueKind::Binary, QJsonValue(QString::fromLatin1(bytes.toBase64()))};
}

std::optional<qint32> StoredValue::number() const {
    if (!data.isDouble())
        return std::nullopt;
    const double value = data.toDouble();
    // Accepts integers from the lowest qint32 up to the highest quint32; 2.5 or 4294967296 give
    // nothing.
    if (!std::isfinite(value) || std::trunc(value) != value || value < -2147483648.0 ||
        value > 4294967295.0)
        return std::nullopt;
    const auto wide = static_cast<qint64>(value);
    // Going through quint32 keeps the bits: 4294967295 becomes 0xFFFFFFFF and reads as -1, while
    // -5 stays -5.
    return static_cast<qint32>(static_cast<quint32>(wide));
}

std::optional<QString> StoredValue::string() const {
    if (!data.isString())
        return std::nullopt;
    const QString text = data.toString();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

std::optional<QByteArray> StoredValue::bytes() const {
    if (!data.isString())
        return std::nullopt;
    // A malformed base64 string gives nothing rather than partly decoded bytes.
    auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<qsizetype> StoredValue::registrySize() const {
    switch (kind) {
    case ValueKind::Dword:
        return 4;
    case ValueKind::String:
    case ValueKind::ExpandString:
        // The whole text, NULs inside it included, as stored.
        if (!data.isString())
            return std::nullopt;
        // UTF-16 units plus the NUL, two bytes each: "abc" counts (3 + 1) * 2 = 8.
        return (data.toString().size() + 1) * 2;
    case ValueKind::Binary:
        if (const auto decoded = bytes())
            return decoded->size();
        return std::nullopt;
    }
    return std::nullopt;
}

QString kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Dword:
        return QStringLiteral("dword");
    case ValueKind::String:
        return QStringLiteral("sz");
    case ValueKind::ExpandString:
        return QStringLiteral("expand_sz");
    case ValueKind::Binary:
        return QStringLiteral("binary");
    }
    return {};
}

std::optional<ValueKind> kindFromName(const QString& name) {
    // Compares against the very names kindName writes, so the two stay inverses; an unknown name
    // gives nothing.
    for (ValueKind kind :
         {ValueKind::Dword, ValueKind::String, ValueKind::ExpandString, ValueKind::Binary}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}
