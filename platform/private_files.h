#pragma once

#include <QByteArray>
#include <QString>

// Files that belong to the user alone: directories 0700, files 0600, and
// every rewrite on disk before the call returns.

// Creates the directory (and missing parents) and leaves it 0700. An existing
// directory whose mode lets others in is tightened. False when the path cannot
// be a directory of ours.
bool makePrivateDirectory(const QString& path);

// Replaces the file with the bytes at once: readers see the old or the new
// content, never a mix, and after a crash one of them survives. The new file
// gets the given mode (0600 unless told). False on any failure; the old file
// is then untouched.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, int mode = 0600);

// Flushes the directory entry changes (a rename, a new name) to disk.
bool syncDirectory(const QString& directory);
