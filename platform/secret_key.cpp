/*
 * Wipes the key bytes with libsodium on destruction and after each move, and fills new keys from
 * libsodium's random source.
 */
#include "platform/secret_key.h"

#include "platform/sodium_ready.h"

#include <sodium.h>

SecretKey::~SecretKey() {
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

SecretKey::SecretKey(SecretKey&& other) noexcept
    : m_bytes(other.m_bytes) {
    // A move copies the array and then zeroes the source, so the secret is left in only one
    // object.
    sodium_memzero(other.m_bytes.data(), other.m_bytes.size());
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    if (this != &other) {
        m_bytes = other.m_bytes;
        sodium_memzero(other.m_bytes.data(), other.m_bytes.size());
    }
    return *this;
}

SecretKey SecretKey::random() {
    ensureSodiumReady();
    SecretKey key;
    randombytes_buf(key.m_bytes.data(), key.m_bytes.size());
    return key;
}
