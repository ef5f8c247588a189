/*
 * Trims leading and trailing characters with codes of 32 or less, from a bare text or from a line
 * edit, whose text is rewritten only when trimming changes it.
 */
#include "windows/trim_field.h"

#include <QLineEdit>

namespace {

bool isSpaceOrControl(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

QString trimControlsAndSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrControl(text[first]))
        ++first;
    // Stops at first, so an all-blank text becomes an empty slice.
    while (last > first && isSpaceOrControl(text[last - 1]))
        --last;
    return text.sliced(first, last - first);
}

QString trimField(QLineEdit* field) {
    const QString trimmed = trimControlsAndSpaces(field->text());
    // An untouched field keeps its caret and undo history.
    if (trimmed != field->text())
        field->setText(trimmed);
    return trimmed;
}
