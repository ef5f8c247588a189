#pragma once

#include <QString>

#include <array>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

// Passwords are stored only as libsodium crypto_pwhash_str strings. Each
// computation takes 64 MiB, so at most kConcurrentHashes run at once, whatever
// the load; the others wait their turn.
constexpr int kConcurrentHashes = 2;
QString hashPassword(const QString& password);
bool verifyPassword(const QString& storedHash, const QString& password);

// Checks credentials against their stored hash. Clients poll several times a
// minute with the same password, so a successful check is remembered as a
// keyed hash (a per-process random key, held in memory only) and the slow
// password hash runs again only for a password not seen before, or after the
// stored hash changed.
class CredentialCheck {
public:
    CredentialCheck();

    bool verify(const QString& login, const QString& storedHash, const QString& password);
    // Whether this password passed for this login and stored hash before:
    // the check without the slow hash, false when it would need one.
    bool remembered(const QString& login, const QString& storedHash, const QString& password);
    // For a login nobody has: hashes against a stand-in, so that refusing it
    // takes as long as refusing a wrong password. Always false.
    bool verifyUnknown(const QString& password);

private:
    using Tag = std::array<unsigned char, 32>;
    struct Remembered {
        std::string storedHash;
        Tag tag;
    };

    Tag tagOf(const QString& password) const;

    std::array<unsigned char, 32> m_key;
    QString m_standIn;
    // Every poll reads it, from several threads at once; a new password writes.
    std::shared_mutex m_mutex;
    std::unordered_map<std::string, Remembered> m_remembered;
};
