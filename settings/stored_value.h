#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// The registry's value kinds that the settings keep.
enum class ValueKind {
    Dword,        // 32-bit number: integers and booleans
    String,       // text
    ExpandString, // text, accepted by the text read and returned unexpanded
    Binary,       // bytes: the sealed password
};

// One named value as stored: its kind and its data. The data is kept as found
// so that a value a reader cannot use is still written back unchanged when
// another value changes.
struct StoredValue {
    ValueKind kind = ValueKind::String;
    QJsonValue data;

    static StoredValue dword(qint32 number);
    static StoredValue text(const QString& text);
    static StoredValue binary(const QByteArray& bytes);

    // The number of a DWORD's data; nothing when it is not a 32-bit number.
    // Data up to 0xFFFFFFFF reads as the signed number of the same bits.
    std::optional<qint32> number() const;
    // The text of a string's data up to its first NUL; nothing when not text.
    std::optional<QString> string() const;
    // The bytes of binary data (base64 in the file); nothing when not valid.
    std::optional<QByteArray> bytes() const;
    // How many bytes the registry would hold for it: 4 for a DWORD, the
    // characters and their terminating NUL in UTF-16 for text, the bytes of
    // binary data; nothing when the data does not fit its kind.
    std::optional<qsizetype> registrySize() const;
};

using StoredValues = QMap<QString, StoredValue>;

// The kind's name in the settings file ("dword", "sz", "expand_sz", "binary").
QString kindName(ValueKind kind);
std::optional<ValueKind> kindFromName(const QString& name);
