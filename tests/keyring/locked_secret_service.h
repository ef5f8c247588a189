#pragma once

#include <QAtomicInt>
#include <QSemaphore>
#include <QThread>

// A Secret Service whose one collection is locked and whose unlock prompt
// nobody ever answers, as on a desktop where the keyring stays locked and the
// user ignores (or never sees) the prompt. It opens plain sessions, finds the
// sought item among the locked ones, answers Unlock with a prompt, and never
// completes that prompt. Runs on a thread of its own, since the store under
// test blocks the test's thread while it waits.
class LockedSecretService : public QThread {
public:
    ~LockedSecretService() override;

    bool start();

    int unlockRequests() const { return m_unlocks.loadRelaxed(); }
    int calls() const { return m_calls.loadRelaxed(); }

protected:
    void run() override;

private:
    QSemaphore m_ready;
    QAtomicInt m_unlocks;
    QAtomicInt m_calls;
    bool m_owned = false;
};
