#pragma once

#include "platform/secret_key.h"

#include <QString>

#include <memory>
#include <optional>

// Where the user's sealing key is kept. Only the current user can read it;
// it never lies in the settings file.
class SecretKeyStore {
public:
    virtual ~SecretKeyStore() = default;

    // The stored key, or nothing when none is stored or it cannot be read.
    // Never creates one: reading must not invent a key.
    virtual std::optional<SecretKey> load() = 0;

    // The stored key, created on first use. Two processes creating it at the
    // same moment end up with the same key. Nothing when it can be neither
    // read nor created.
    virtual std::optional<SecretKey> obtain() = 0;

    // Why the last obtain() gave nothing, in the system's words ("No space
    // left on device"); empty when there is no such reason.
    virtual QString failureReason() const { return {}; }
};

// The key store of this platform for the current user.
std::unique_ptr<SecretKeyStore> makeSecretKeyStore();
