/*
 * Runs one asynchronous operation on the given main context, made thread-default for the call, and
 * iterates that context until the operation's ready callback has filled a heap-allocated Pending.
 * At the deadline the operation is cancelled and given a one-second grace; if its callback still
 * has not come, run() stops waiting and Pending stays allocated, since the callback may yet write
 * to it. Each iteration is bounded by a one-shot timer, so the clock is rechecked even on a quiet
 * context.
 */
#include "platform/gio_bounded_call.h"

namespace {

// After a cancellation, how long the operation may take to notice it.
constexpr gint64 kGraceMicroseconds = 1'000'000;

gboolean wakeUp(gpointer) {
    return G_SOURCE_REMOVE;
}

// Blocks until something happens on the context or the deadline passes.
void iterateUntil(GMainContext* context, gint64 deadline) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0)
        return;
    // Rounded up to whole milliseconds: 1,500 µs left makes a 2 ms timer, so the wake-up never
    // comes before the deadline.
    GSource* timer = g_timeout_source_new(static_cast<guint>((left + 999) / 1000));
    g_source_set_callback(timer, wakeUp, nullptr, nullptr);
    g_source_attach(timer, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
}

} // namespace

struct GioBoundedCall::Pending {
    GAsyncResult* result = nullptr;
    bool finished = false;

    static void ready(GObject*, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        pending->result = G_ASYNC_RESULT(g_object_ref(result));
        pending->finished = true;
    }
};

GioBoundedCall::GioBoundedCall(GMainContext* context)
    : m_context(context) {}

GioBoundedCall::~GioBoundedCall() {
    if (m_pending && m_pending->finished) {
        g_clear_object(&m_pending->result);
        delete m_pending;
    }
    // An abandoned operation keeps its Pending: its callback may still come.
}

bool GioBoundedCall::run(const Start& start, std::chrono::milliseconds timeout) {
    g_return_val_if_fail(m_pending == nullptr, false);
    m_pending = new Pending;
    GCancellable* cancellable = g_cancellable_new();

    g_main_context_push_thread_default(m_context);
    start(cancellable, &Pending::ready, m_pending);
    const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(timeout).count();
    gint64 giveUp = 0;
    while (!m_pending->finished) {
        const gint64 now = g_get_monotonic_time();
        // For a 500 ms timeout the operation is cancelled at 500 ms and given up at 1.5 s if its
        // callback still has not run.
        if (giveUp == 0 && now >= deadline) {
            g_cancellable_cancel(cancellable);
            giveUp = now + kGraceMicroseconds;
        } else if (giveUp != 0 && now >= giveUp) {
            break;
        }
        iterateUntil(m_context, giveUp == 0 ? deadline : giveUp);
    }
    g_main_context_pop_thread_default(m_context);
    g_object_unref(cancellable);
    return m_pending->finished;
}

GAsyncResult* GioBoundedCall::result() const {
    return m_pending ? m_pending->result : nullptr;
}
