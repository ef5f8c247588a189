/*
 * Forwards each KeyringItem call to a backend made by the keyring module's factory. The factory is
 * looked up once per process through a function-local static; if moduleFunction throws, the static
 * stays uninitialised and the next item tries again. Lookup carries the secret out and wipes it
 * with sodium_memzero when destroyed.
 */
#include "platform/keyring_item.h"

#include "platform/keyring_backend.h"
#include "platform/module_loader.h"

#include <sodium.h>

namespace {

halvecor::MakeKeyringBackend backendMaker() {
    static const auto make = reinterpret_cast<halvecor::MakeKeyringBackend>(
        halvecor::moduleFunction(halvecor::kKeyringModule, halvecor::kMakeKeyringBackend));
    return make;
}

} // namespace

KeyringItem::Lookup::~Lookup() {
    sodium_memzero(secret.data(), secret.size());
}

// Each item owns a fresh backend, so items share no context or session.
KeyringItem::KeyringItem()
    : m_backend(backendMaker()()) {}

KeyringItem::~KeyringItem() = default;

bool KeyringItem::serviceOnBus(std::chrono::milliseconds timeout) {
    return m_backend->serviceOnBus(timeout);
}

KeyringItem::Status KeyringItem::connect(std::chrono::milliseconds timeout) {
    return m_backend->connect(timeout);
}

KeyringItem::Lookup KeyringItem::lookup(std::chrono::milliseconds timeout) {
    Lookup answer;
    answer.status = m_backend->lookup(timeout, answer.found, answer.secret);
    return answer;
}

KeyringItem::Status KeyringItem::store(const std::string& secret,
                                       std::chrono::milliseconds timeout) {
    return m_backend->store(secret, timeout);
}

KeyringItem::Status KeyringItem::clear(std::chrono::milliseconds timeout) {
    return m_backend->clear(timeout);
}
