#include "platform/secret_key_store.h"

#include "platform/secret_key_store_file.h"

std::unique_ptr<SecretKeyStore> makeSecretKeyStore() {
    return std::make_unique<FileSecretKeyStore>(FileSecretKeyStore::defaultPath());
}
