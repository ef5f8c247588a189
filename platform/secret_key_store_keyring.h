#pragma once

#include "platform/keyring_item.h"
#include "platform/secret_key_store.h"
#include "platform/secret_key_store_file.h"

#include <QString>

#include <chrono>
#include <memory>

// The key in the desktop's keyring (the Secret Service, over libsecret), with
// the key file as the fallback where no keyring answers.
//
// Which key is used, so that a sealed password stays readable:
// - a key file that can be read wins: it is copied into the keyring, and
//   removed once the keyring gives the same key back. Beside a keyring key it
//   can only be the newer one, made in a session where the keyring did not
//   answer, so the last password was sealed with it;
// - otherwise the keyring's key;
// - otherwise, when a key is wanted, a new one made in the keyring.
// A key file or keyring entry that is there but not a key is left alone and
// no new key replaces it.
//
// A keyring that refuses or does not answer in time is asked once per run:
// from then on every store object of the process uses the key file at once.
class KeyringSecretKeyStore final : public SecretKeyStore {
public:
    struct Timing {
        // How long a keyring that is on the bus but not answering yet (still
        // starting at logon) is waited for before the key file is used.
        std::chrono::milliseconds startup{10'000};
        // The pause between two attempts while waiting.
        std::chrono::milliseconds retryPause{500};
        // The longest any one call may take once the keyring answers.
        std::chrono::milliseconds call{5'000};
    };

    explicit KeyringSecretKeyStore(QString keyFilePath);
    KeyringSecretKeyStore(QString keyFilePath, Timing timing);
    ~KeyringSecretKeyStore() override;

    std::optional<SecretKey> load() override;
    std::optional<SecretKey> obtain() override;
    // The key file's reason, where the key was to be made there.
    QString failureReason() const override { return m_file.failureReason(); }

    // Whether this store reached the keyring (after a load or obtain).
    bool usesKeyring() const { return m_reach == Reach::Keyring; }

private:
    enum class Reach { Unknown, Keyring, File };
    enum class Found { Key, Nothing, NotAKey, Unknown };

    struct KeyringKey {
        KeyringItem::Status status = KeyringItem::Status::NotAnswering;
        Found found = Found::Unknown;
        std::optional<SecretKey> key;
    };

    Reach reach();
    KeyringKey readKeyring(std::chrono::milliseconds timeout);
    std::optional<SecretKey> resolve(bool create);
    std::optional<SecretKey> adoptKeyFile(SecretKey fileKey);
    std::optional<SecretKey> createInKeyring();
    bool storeInKeyring(const SecretKey& key);
    QString lockPath() const;

    QString m_keyFilePath;
    FileSecretKeyStore m_file;
    Timing m_timing;
    std::unique_ptr<KeyringItem> m_item;
    Reach m_reach = Reach::Unknown;
    KeyringKey m_first; // what the keyring held when it first answered
};
