#pragma once

#include <QString>

// The journals: text files in Windows-1251 with CR LF line ends, newest entry
// first. Prepending reads the old content (a UTF-8 or UTF-16 byte-order mark
// selects that encoding, otherwise Windows-1251), puts the entry and a line
// break before it, re-terminates every old line with CR LF and replaces the
// file atomically, so a failed save leaves the old journal whole. Where no
// file can be made beside it (a folder we may not write), the journal is
// overwritten in place. In a world-writable folder neither a link nor another
// user's file is read or written through. Leftovers of an earlier save that
// was killed half-way are removed.
// Throws EFileError with a clear message (and the system's reason) when the
// file cannot be read or written.
void prependToJournal(const QString& path, const QString& entry);

// Where the temporary message log lives: $TEMP/messages.log when TEMP is set,
// otherwise messages.log in the user's own cache directory (never a shared,
// world-writable directory). The cache directory also stands in when a link
// or another user's file lies at $TEMP/messages.log in a shared folder.
QString temporaryLogPath();
