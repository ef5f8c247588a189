#pragma once

#include "platform/secret_key_store.h"

#include <QString>

// The key as 32 raw bytes in a file of its own, mode 0600, in a 0700
// directory under the user's data directory.
class FileSecretKeyStore final : public SecretKeyStore {
public:
    explicit FileSecretKeyStore(QString path);

    // $XDG_DATA_HOME/Halvecor/seal.key
    static QString defaultPath();

    std::optional<SecretKey> load() override;
    std::optional<SecretKey> obtain() override;
    QString failureReason() const override { return m_failure; }

private:
    bool create();

    QString m_path;
    QString m_failure;
};
