#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class SecretKeyStore;

// Seals a text for the current user with the user's key (libsodium
// crypto_secretbox, a fresh random nonce each time). The sealed bytes are a
// format byte (1), the nonce and the ciphertext of the text's UTF-8.

// The sealed bytes; nothing when no key can be had or made.
std::optional<QByteArray> sealText(const QString& text, SecretKeyStore& keys);

// The text; nothing when the bytes cannot be unsealed with the user's key
// (another key, altered or cut short, no key at all).
std::optional<QString> unsealText(const QByteArray& sealed, SecretKeyStore& keys);
