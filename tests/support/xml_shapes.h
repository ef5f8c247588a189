#pragma once

#include <QByteArray>
#include <QStringBuilder>

// Shapes of XML that attack a reader: deep nesting and long attribute lists.

// levels elements, one inside the other, around inner.
inline QByteArray nested(int levels, const QByteArray& inner) {
    return QByteArray("<a>").repeated(levels) + inner + QByteArray("</a>").repeated(levels);
}

// count attributes, each with value.
inline QByteArray attributes(int count, const QByteArray& value = "") {
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += " a" + QByteArray::number(i) + "=\"" + value + '"';
    return list;
}
