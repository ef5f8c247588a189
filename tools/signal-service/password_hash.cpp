/*
 * Hashes and verifies passwords with libsodium's crypto_pwhash_str, and lets every hash or verify
 * run only while holding one of kConcurrentHashes slots of a process-wide semaphore.
 * CredentialCheck sits in front of verifyPassword: remembered compares a keyed 32-byte tag of the
 * password under a shared lock, and verify falls back to the slow hash only on a miss, then
 * records the tag under an exclusive lock.
 */
#include "password_hash.h"

#include <sodium.h>

#include <semaphore>
#include <stdexcept>

namespace {

// Starts with every slot free; each HashSlot takes one and gives it back.
std::counting_semaphore<kConcurrentHashes> g_hashSlots(kConcurrentHashes);

// Holds one slot for its lifetime: construction blocks until a slot is free, and destruction
// releases it, also when the enclosing function unwinds through a throw.
class HashSlot {
public:
    HashSlot() { g_hashSlots.acquire(); }
    ~HashSlot() { g_hashSlots.release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

} // namespace

QString hashPassword(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // Taken after the UTF-8 conversion, so a slot is held only for the hash itself; the throw
    // below still releases it.
    const HashSlot slot;
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The produced string is NUL-terminated ASCII, so reading it as Latin-1 keeps it unchanged.
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString& storedHash, const QString& password) {
    const QByteArray hash = storedHash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    const HashSlot slot;
    // False for a wrong password and also for a stored hash libsodium cannot parse.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

CredentialCheck::CredentialCheck() {
    // A fresh random key per process, so tags mean nothing outside this process and the remembered
    // map starts empty on each run.
    randombytes_buf(m_key.data(), m_key.size());
    std::array<unsigned char, 16> secret;
    randombytes_buf(secret.data(), secret.size());
    // The 16 random bytes become 32 hex characters, hashed and then discarded, so the secret
    // itself is kept nowhere.
    m_standIn = hashPassword(QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(secret.data()), secret.size()).toHex()));
}

bool CredentialCheck::verifyUnknown(const QString& password) {
    // The result is ignored; only the work of one verification is wanted.
    verifyPassword(m_standIn, password);
    return false;
}

CredentialCheck::Tag CredentialCheck::tagOf(const QString& password) const {
    const QByteArray utf8 = password.toUtf8();
    Tag tag;
    crypto_generichash(tag.data(), tag.size(), reinterpret_cast<const unsigned char*>(utf8.data()),
                       static_cast<unsigned long long>(utf8.size()), m_key.data(), m_key.size());
    return tag;
}

bool CredentialCheck::remembered(const QString& login, const QString& storedHash,
                                 const QString& password) {
    // Computed before the lock is taken, keeping the shared section to a lookup and a compare.
    const Tag tag = tagOf(password);
    const std::string key = login.toStdString();
    std::shared_lock lock(m_mutex);
    const auto found = m_remembered.find(key);
    // The stored hash must also match, so a changed password drops the entry; crypto_verify_32
    // compares all 32 bytes whatever their contents.
    return found != m_remembered.end() && found->second.storedHash == storedHash.toStdString() &&
           crypto_verify_32(found->second.tag.data(), tag.data()) == 0;
}

bool CredentialCheck::verify(const QString& login, const QString& storedHash,
                             const QString& password) {
    if (remembered(login, storedHash, password))
        return true;
    if (!verifyPassword(storedHash, password))
        return false;
    const Tag tag = tagOf(password);
    std::lock_guard lock(m_mutex);
    // Replaces any earlier entry for the login, so only its latest accepted password is
    // remembered.
    m_remembered[login.toStdString()] = Remembered{storedHash.toStdString(), tag};
    return true;
}
