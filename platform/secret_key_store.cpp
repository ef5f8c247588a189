/*
 * Picks the keyring store, which falls back to the key file at its default path.
 */
#include "platform/secret_key_store.h"

#include "platform/secret_key_store_file.h"
#include "platform/secret_key_store_keyring.h"

std::unique_ptr<SecretKeyStore> makeSecretKeyStore() {
    return std::make_unique<KeyringSecretKeyStore>(FileSecretKeyStore::defaultPath());
}
