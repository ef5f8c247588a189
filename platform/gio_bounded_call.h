#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>

// Runs one asynchronous GIO-style operation to its end on a private main
// context, so that a blocking caller never waits longer than it allows. When
// the time is up the operation is cancelled; one that still does not finish
// soon after is abandoned and its bookkeeping deliberately leaked, since its
// callback may yet run.
class GioBoundedCall {
public:
    using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

    explicit GioBoundedCall(GMainContext* context);
    ~GioBoundedCall();
    GioBoundedCall(const GioBoundedCall&) = delete;
    GioBoundedCall& operator=(const GioBoundedCall&) = delete;

    // Starts the operation and waits for it. True when it finished (maybe
    // with an error, a cancellation among them); result() then is what its
    // _finish function takes. False when it had to be abandoned.
    bool run(const Start& start, std::chrono::milliseconds timeout);

    GAsyncResult* result() const;

private:
    struct Pending;
    GMainContext* m_context;
    Pending* m_pending = nullptr;
};
