#pragma once

#include "platform/keyring_item.h"

#include <chrono>
#include <string>

namespace halvecor {

// The Secret Service client behind KeyringItem, in the module halvecor_keyring
// (libsecret and GIO), loaded at the first sealing or unsealing. Its calls
// are KeyringItem's, each bounded by the time it is given.
class KeyringBackend {
public:
    using Status = KeyringItem::Status;

    virtual ~KeyringBackend() = default;

    virtual bool serviceOnBus(std::chrono::milliseconds timeout) = 0;
    virtual Status connect(std::chrono::milliseconds timeout) = 0;
    // Fills in found and secret when the service answered.
    virtual Status lookup(std::chrono::milliseconds timeout, bool& found, std::string& secret) = 0;
    virtual Status store(const std::string& secret, std::chrono::milliseconds timeout) = 0;
    virtual Status clear(std::chrono::milliseconds timeout) = 0;
};

// The module's one entry point.
using MakeKeyringBackend = KeyringBackend* (*)();
inline constexpr const char* kKeyringModule = "halvecor_keyring";
inline constexpr const char* kMakeKeyringBackend = "halvecor_make_keyring_backend";

} // namespace halvecor
