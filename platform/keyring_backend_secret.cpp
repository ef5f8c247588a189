// The keyring module: libsecret and GIO behind KeyringBackend
// (keyring_backend.h). Built as libhalvecor_keyring.so, loaded at the
// program's first sealing or unsealing.

// libsecret and GIO come before anything that could pull in Qt's keyword macros.
#include <libsecret/secret.h>

#include "platform/gio_bounded_call.h"
#include "platform/keyring_backend.h"
#include "platform/session_bus.h"

#include <algorithm>

namespace halvecor {

namespace {

using std::chrono::milliseconds;

constexpr const char* kBusName = "org.freedesktop.secrets";

// GDBus takes the timeout as gint milliseconds; the count is raised to at least 1, so a budget
// already spent (0 ms left) is handed on as 1 rather than as zero or a negative value.
gint timeoutMs(milliseconds timeout) {
    return static_cast<gint>(std::max<milliseconds::rep>(timeout.count(), 1));
}

// Errors of the bus or of the transport mean the service is not (yet) there
// to answer; anything else is the service's own answer.
KeyringItem::Status statusOf(const GError* error) {
    if (error == nullptr)
        return KeyringItem::Status::Done;
    // A cancellation after a timeout also arrives as a G_IO_ERROR, so it counts as NotAnswering,
    // not as the service refusing.
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR)
        return KeyringItem::Status::NotAnswering;
    return KeyringItem::Status::Refused;
}

// Holds the schema and the one-entry attribute table that lookup, store and clear all match on,
// made fresh for each call and released with it. The table neither copies nor frees its keys and
// values, which point at KeyringItem's static strings; copying is deleted because the struct owns
// one reference to each.
struct Schema {
    SecretSchema* schema =
        secret_schema_new(KeyringItem::kSchemaName, SECRET_SCHEMA_NONE, KeyringItem::kAttribute,
                          SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);

    Schema() {
        g_hash_table_insert(attributes, const_cast<char*>(KeyringItem::kAttribute),
                            const_cast<char*>(KeyringItem::kAttributeValue));
    }
    ~Schema() {
        g_hash_table_unref(attributes);
        secret_schema_unref(schema);
    }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;
};

// Milliseconds left before a monotonic deadline given in microseconds, floored and never negative:
// 2,500 µs left gives 2 ms, a passed deadline gives 0.
milliseconds leftUntil(gint64 deadline) {
    return milliseconds(std::max<gint64>((deadline - g_get_monotonic_time()) / 1000, 0));
}

// Keeps one private main context for all its calls and the opened SecretService between them. Once
// any call has been abandoned, later calls that would need the context answer false or
// NotAnswering at once.
class SecretServiceBackend final : public KeyringBackend {
public:
    SecretServiceBackend();
    ~SecretServiceBackend() override;
    SecretServiceBackend(const SecretServiceBackend&) = delete;
    SecretServiceBackend& operator=(const SecretServiceBackend&) = delete;

    bool serviceOnBus(milliseconds timeout) override;
    Status connect(milliseconds timeout) override;
    Status lookup(milliseconds timeout, bool& found, std::string& secret) override;
    Status store(const std::string& secret, milliseconds timeout) override;
    Status clear(milliseconds timeout) override;

private:
    GMainContext* m_context;
    SecretService* m_service = nullptr;
    bool m_abandoned = false; // a call had to be given up: the context is not ours to reuse
};

SecretServiceBackend::SecretServiceBackend()
    : m_context(g_main_context_new()) {}

// The drain below does not block (may_block is FALSE), so an abandoned operation that never
// completes cannot hold up destruction.
SecretServiceBackend::~SecretServiceBackend() {
    g_clear_object(&m_service);
    // Let the context deliver what is still queued on it before it goes.
    while (g_main_context_pending(m_context))
        g_main_context_iteration(m_context, FALSE);
    g_main_context_unref(m_context);
}

bool SecretServiceBackend::serviceOnBus(milliseconds timeout) {
    // False without any GIO call when sessionBusNamed() is false or an earlier call was abandoned.
    if (m_abandoned || !sessionBusNamed())
        return false;
    // One deadline for the whole check: getting the bus may spend the full timeout, and the two
    // name queries share what is left. With 500 ms given and 120 ms spent getting the bus,
    // NameHasOwner has about 380 ms and ListActivatableNames whatever that leaves.
    const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(timeout).count();

    GioBoundedCall busCall(m_context);
    const bool finished =
        busCall.run([](GCancellable* cancellable, GAsyncReadyCallback ready,
                       gpointer data) { g_bus_get(G_BUS_TYPE_SESSION, cancellable, ready, data); },
                    timeout);
    // An operation still running after cancellation and grace marks the backend abandoned, since
    // its callback may yet be delivered on this context.
    if (!finished) {
        m_abandoned = true;
        return false;
    }
    // No GError is asked for: any failure to get the bus simply answers false.
    GDBusConnection* bus = g_bus_get_finish(busCall.result(), nullptr);
    if (bus == nullptr)
        return false;
    // The shared connection would end the whole program when the bus goes.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    // Runs one method of the bus daemon within the remaining budget, giving GDBus the same bound
    // in milliseconds; returns the reply, or null on an error or when the call had to be
    // abandoned, the latter also recorded in m_abandoned. parameters is a floating GVariant that
    // the call consumes.
    const auto askBus = [&](const char* method, GVariant* parameters,
                            const GVariantType* replyType) -> GVariant* {
        GioBoundedCall call(m_context);
        const milliseconds left = leftUntil(deadline);
        if (!call.run(
                [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", method, parameters, replyType,
                                           G_DBUS_CALL_FLAGS_NONE, timeoutMs(left), cancellable,
                                           ready, data);
                },
                left)) {
            m_abandoned = true;
            return nullptr;
        }
        return g_dbus_connection_call_finish(bus, call.result(), nullptr);
    };

    bool there = false;
    if (GVariant* owned =
            askBus("NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"))) {
        gboolean hasOwner = FALSE;
        g_variant_get(owned, "(b)", &hasOwner);
        there = hasOwner != FALSE;
        g_variant_unref(owned);
    }
    // A name with no owner now still counts when the bus can start a service for it on demand;
    // this second query is skipped once a call has been abandoned.
    if (!there && !m_abandoned) {
        if (GVariant* names = askBus("ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"))) {
            GVariantIter* iter = nullptr;
            const gchar* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            // Names are borrowed ("&s"), so stopping at the first match leaves nothing to free.
            while (!there && g_variant_iter_loop(iter, "&s", &name))
                there = g_strcmp0(name, kBusName) == 0;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    return there;
}

// Opens the service once and keeps it; later calls return Done at once, even after another call
// was abandoned.
KeyringBackend::Status SecretServiceBackend::connect(milliseconds timeout) {
    if (m_service != nullptr)
        return Status::Done;
    if (m_abandoned)
        return Status::NotAnswering;
    GioBoundedCall call(m_context);
    if (!call.run(
            [](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                // SECRET_SERVICE_OPEN_SESSION also sets up the transfer session that lookup and
                // store need to move secret values.
                secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                    cancellable, ready, data);
            },
            timeout)) {
        m_abandoned = true;
        return Status::NotAnswering;
    }
    GError* error = nullptr;
    m_service = secret_service_open_finish(call.result(), &error);
    const Status status = statusOf(error);
    g_clear_error(&error);
    return m_service != nullptr ? Status::Done : status;
}

// found and secret are written only when a value came back; otherwise they keep what the caller
// passed in, and the status alone tells whether the service answered.
KeyringBackend::Status SecretServiceBackend::lookup(milliseconds timeout, bool& found,
                                                    std::string& secret) {
    if (m_service == nullptr || m_abandoned)
        return Status::NotAnswering;
    const Schema schema;
    GioBoundedCall call(m_context);
    if (!call.run(
            [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                secret_service_lookup(m_service, schema.schema, schema.attributes, cancellable,
                                      ready, data);
            },
            timeout)) {
        m_abandoned = true;
        return Status::NotAnswering;
    }
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_finish(m_service, call.result(), &error);
    const Status status = statusOf(error);
    g_clear_error(&error);
    if (value != nullptr) {
        gsize length = 0;
        // The bytes come with an explicit length, so the secret is copied whole even if it holds
        // NUL bytes.
        const gchar* bytes = secret_value_get(value, &length);
        found = true;
        secret.assign(bytes, length);
        secret_value_unref(value);
    }
    return status;
}

KeyringBackend::Status SecretServiceBackend::store(const std::string& secret,
                                                   milliseconds timeout) {
    if (m_service == nullptr || m_abandoned)
        return Status::NotAnswering;
    const Schema schema;
    // The length is given explicitly, so the secret is taken byte for byte rather than up to a
    // NUL.
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GioBoundedCall call(m_context);
    const bool finished = call.run(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            secret_service_store(m_service, schema.schema, schema.attributes,
                                 SECRET_COLLECTION_DEFAULT, KeyringItem::kLabel, value, cancellable,
                                 ready, data);
        },
        timeout);
    secret_value_unref(value);
    if (!finished) {
        m_abandoned = true;
        return Status::NotAnswering;
    }
    GError* error = nullptr;
    const gboolean stored = secret_service_store_finish(m_service, call.result(), &error);
    const Status status = statusOf(error);
    g_clear_error(&error);
    // A FALSE result with no GError still counts as Refused, so store never reports Done for a
    // secret that was not stored.
    return stored ? Status::Done : (status == Status::Done ? Status::Refused : status);
}

KeyringBackend::Status SecretServiceBackend::clear(milliseconds timeout) {
    if (m_service == nullptr || m_abandoned)
        return Status::NotAnswering;
    const Schema schema;
    GioBoundedCall call(m_context);
    if (!call.run(
            [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
                secret_service_clear(m_service, schema.schema, schema.attributes, cancellable,
                                     ready, data);
            },
            timeout)) {
        m_abandoned = true;
        return Status::NotAnswering;
    }
    GError* error = nullptr;
    // Only the GError decides the status; the boolean result is not looked at, so a clear that
    // found nothing to remove still counts as Done.
    secret_service_clear_finish(m_service, call.result(), &error);
    const Status status = statusOf(error);
    g_clear_error(&error);
    return status;
}

} // namespace

} // namespace halvecor

// The module's exported factory, found by dlsym under kMakeKeyringBackend; extern "C" keeps the
// symbol name unmangled. The caller owns the returned backend.
extern "C" halvecor::KeyringBackend* halvecor_make_keyring_backend() {
    return new halvecor::SecretServiceBackend;
}
