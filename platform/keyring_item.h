#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace halvecor {
class KeyringBackend;
}

// The one secret Halvecor keeps in the desktop's Secret Service: schema
// "org.brenholt.Halvecor.SealingKey", attribute purpose=password-seal, stored
// as text in the default collection. Every call waits at most the time it is
// given; the caller decides what to do about a service that does not answer.
// The Secret Service client (libsecret, GIO) is loaded with the first item
// made (keyring_backend.h); a program whose module is missing gets an
// Exception saying so.
class KeyringItem {
public:
    enum class Status {
        Done,         // the service answered
        NotAnswering, // no answer (yet): not started, timed out, not on the bus
        Refused,      // the service answered with an error of its own
    };

    struct Lookup {
        Status status = Status::NotAnswering;
        bool found = false;
        std::string secret; // wiped when the lookup is destroyed
        ~Lookup();
    };

    KeyringItem();
    ~KeyringItem();
    KeyringItem(const KeyringItem&) = delete;
    KeyringItem& operator=(const KeyringItem&) = delete;

    // Whether a Secret Service owns its name on the session bus or can be
    // started there. False at once when there is no session bus at all.
    bool serviceOnBus(std::chrono::milliseconds timeout);

    // Opens a session with the service; the other calls need one.
    Status connect(std::chrono::milliseconds timeout);

    Lookup lookup(std::chrono::milliseconds timeout);
    Status store(const std::string& secret, std::chrono::milliseconds timeout);
    Status clear(std::chrono::milliseconds timeout);

    static constexpr const char* kSchemaName = "org.brenholt.Halvecor.SealingKey";
    static constexpr const char* kAttribute = "purpose";
    static constexpr const char* kAttributeValue = "password-seal";
    static constexpr const char* kLabel = "Halvecor password sealing key";

private:
    std::unique_ptr<halvecor::KeyringBackend> m_backend;
};
