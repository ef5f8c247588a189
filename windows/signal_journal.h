#pragma once

#include <QString>

// The journals: text files in Windows-1251 with CR LF line ends, newest entry
// first. Prepending reads the old content (a UTF-8 or UTF-16 byte-order mark
// selects that encoding, otherwise Windows-1251), puts the entry and a line
// break before it, re-terminates every old line with CR LF and replaces the
// file atomically, so a failed save leaves the old journal whole.
// Throws EFileError with a clear message when the file cannot be read or written.
void prependToJournal(const QString& path, const QString& entry);

// Where the temporary message log lives: $TEMP/messages.log when TEMP is set,
// otherwise messages.log in the user's own cache directory (never a shared,
// world-writable directory).
QString temporaryLogPath();
