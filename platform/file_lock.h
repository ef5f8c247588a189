#pragma once

#include <QString>

// An exclusive lock between processes, held on a lock file from construction
// to destruction. The kernel drops it when the holder dies, so a crash never
// leaves it stuck. The lock file itself stays; removing it would let two
// processes lock two different files.
class FileLock {
public:
    // Waits until the lock is held, or fails when the lock file cannot be
    // opened or created.
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
