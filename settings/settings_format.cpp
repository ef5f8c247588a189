/*
 * Converts between settings.json bytes and the stored values. Parsing checks only the shape: the
 * root object, format 1, a values object and, for each value, an object with a known type name and
 * a data member. The whole file is refused on the first entry that fails.
 */
#include "settings/settings_format.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kFormat = 1;
const QString kFormatKey = QStringLiteral("format");
const QString kValuesKey = QStringLiteral("values");
const QString kTypeKey = QStringLiteral("type");
const QString kDataKey = QStringLiteral("data");

} // namespace

std::optional<StoredValues> parseSettings(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(kFormatKey);
    // Any JSON number equal to 1 passes, so 1.0 is accepted while "1" as text is not.
    if (!format.isDouble() || format.toDouble() != kFormat || !root.value(kValuesKey).isObject())
        return std::nullopt;

    StoredValues values;
    const QJsonObject stored = root.value(kValuesKey).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject entry = it.value().toObject();
        const auto kind = kindFromName(entry.value(kTypeKey).toString());
        if (!kind || !entry.contains(kDataKey))
            return std::nullopt;
        // The data is checked against its kind when it is read, as a value of
        // the right kind whose data does not fit.
        values.insert(it.key(), StoredValue{*kind, entry.value(kDataKey)});
    }
    return values;
}

QByteArray serializeSettings(const StoredValues& values) {
    QJsonObject stored;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Each entry becomes {type, data}, the inverse of the parse above, so a serialized map
        // parses back to the same values.
        stored.insert(it.key(), QJsonObject{{kTypeKey, kindName(it->kind)}, {kDataKey, it->data}});
    }
    const QJsonObject root{{kFormatKey, kFormat}, {kValuesKey, stored}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
