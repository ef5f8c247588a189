#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <initializer_list>
#include <optional>

// Writing files so that a failure loses nothing: every file the program
// rewrites goes through here. Each write is flushed, synced and checked before
// it counts; on any failure the old file is left whole and the system's reason
// ("No space left on device") is handed back for the caller's error message.

// The outcome of a write: success, or the reason it failed.
struct FileWrite {
    // Where it failed: making the file (or its temporary), or writing it.
    enum class Step { Create, Write };

    bool ok = false;
    QString reason; // the system's wording; empty on success
    Step step = Step::Create;

    static FileWrite done() { return {true, {}}; }
    static FileWrite failed(int error, Step step = Step::Create);
    static FileWrite failed(QString reason, Step step = Step::Create) {
        return {false, std::move(reason), step};
    }
    explicit operator bool() const { return ok; }
};

// How a replacement treats the file it replaces.
struct ReplaceOptions {
    // Mode of the new file; nothing keeps an existing file's mode (a new
    // file then gets 0666 less the umask).
    std::optional<int> mode = 0600;
    // The new file keeps the old one's owner and group where we may set them.
    bool keepOwner = false;
    // Where no temporary file can be made beside the file (a folder we may
    // not write), a file we may write is overwritten in place instead.
    bool overwriteInPlace = false;
    // A symlink, or a file of another user, at the path is refused rather
    // than followed or written through (for shared, world-writable folders).
    bool onlyOwnFile = false;
};

// Creates the directory (and missing parents) and leaves it 0700. An existing
// directory whose mode lets others in is tightened. False when the path cannot
// be a directory of ours.
bool makePrivateDirectory(const QString& path);

// Replaces the file with the parts, one after another, at once: readers see
// the old or the new content, never a mix, and after a crash one of them
// survives. A symlink is followed and its target replaced.
[[nodiscard]] FileWrite replaceFileAtomically(const QString& path,
                                              std::initializer_list<QByteArrayView> parts,
                                              const ReplaceOptions& options);
[[nodiscard]] FileWrite replaceFileAtomically(const QString& path, const QByteArray& bytes,
                                              int mode = 0600);

// Writes a new file that must never replace one already there (0600): made
// whole under a temporary name, then linked to its own name. When another
// file took the name meanwhile, that one is kept and this counts as done.
[[nodiscard]] FileWrite createFileOnce(const QString& path, QByteArrayView bytes);

// Flushes the directory entry changes (a rename, a new name) to disk.
bool syncDirectory(const QString& directory);
