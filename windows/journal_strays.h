#pragma once

#include <QByteArrayView>
#include <QString>

// A save killed half-way may leave its new copy beside the journal under the
// temporary name the save gave it: the journal's name, a dot and six letters
// or digits. Such a copy is removed only when it is surely ours: a regular
// file of the current user, with one name, longer than the journal and ending
// with the journal's current bytes (the entry that save was adding, then the
// journal as it still is). A user's own copy such as "journal.txt.backup"
// never ends with a newer journal than itself, so it is kept.
void removeStraySaves(const QString& journalPath, QByteArrayView current);
