#pragma once

#include <QString>

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

// Passwords are stored only as libsodium crypto_pwhash_str strings.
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

private:
    using Tag = std::array<unsigned char, 32>;
    struct Remembered {
        std::string storedHash;
        Tag tag;
    };

    Tag tagOf(const QString& password) const;

    std::array<unsigned char, 32> m_key;
    std::mutex m_mutex;
    std::unordered_map<std::string, Remembered> m_remembered;
};
