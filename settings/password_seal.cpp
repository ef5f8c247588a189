/*
 * Seals and unseals a text with libsodium's secretbox under the user's key from SecretKeyStore.
 * Sealing takes or makes the key with obtain, while unsealing only loads it, so reading never
 * creates a key. Both use the same byte layout: one format byte, the nonce, then the MAC-prefixed
 * ciphertext. The clear UTF-8 buffer is wiped on every return path.
 */
#include "settings/password_seal.h"

#include "platform/secret_key_store.h"
#include "platform/sodium_ready.h"

#include <sodium.h>

namespace {

constexpr char kFormat = 1;
constexpr qsizetype kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr qsizetype kMacSize = crypto_secretbox_MACBYTES;
// For a 5-byte text the sealed bytes come to 1 + 24 (nonce) + 16 (MAC) + 5 = 46.
constexpr qsizetype kHeaderSize = 1 + kNonceSize;
static_assert(SecretKey::kSize == crypto_secretbox_KEYBYTES);

// Zeroes a buffer that held the clear text before it is freed.
struct Wipe {
    QByteArray& bytes;
    // Runs after the return value is built, so fromUtf8 in unsealText has already copied the text
    // out before the bytes are zeroed.
    ~Wipe() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
};

unsigned char* bytesOf(QByteArray& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

const unsigned char* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

} // namespace

std::optional<QByteArray> sealText(const QString& text, SecretKeyStore& keys) {
    if (!ensureSodiumReady())
        return std::nullopt;
    const auto key = keys.obtain();
    if (!key)
        return std::nullopt;

    QByteArray plain = text.toUtf8();
    const Wipe wipe{plain};
    QByteArray sealed(kHeaderSize + kMacSize + plain.size(), Qt::Uninitialized);
    sealed[0] = kFormat;
    unsigned char* nonce = bytesOf(sealed) + 1;
    randombytes_buf(nonce, kNonceSize);
    if (crypto_secretbox_easy(bytesOf(sealed) + kHeaderSize, bytesOf(plain),
                              static_cast<unsigned long long>(plain.size()), nonce,
                              key->data()) != 0)
        return std::nullopt;
    return sealed;
}

std::optional<QString> unsealText(const QByteArray& sealed, SecretKeyStore& keys) {
    // The size check keeps cipherSize - kMacSize below from going negative, and a wrong format
    // byte is refused before any key is loaded.
    if (sealed.size() < kHeaderSize + kMacSize || sealed[0] != kFormat || !ensureSodiumReady())
        return std::nullopt;
    const auto key = keys.load();
    if (!key)
        return std::nullopt;

    const qsizetype cipherSize = sealed.size() - kHeaderSize;
    QByteArray plain(cipherSize - kMacSize, Qt::Uninitialized);
    const Wipe wipe{plain};
    if (crypto_secretbox_open_easy(bytesOf(plain), bytesOf(sealed) + kHeaderSize,
                                   static_cast<unsigned long long>(cipherSize), bytesOf(sealed) + 1,
                                   key->data()) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}
