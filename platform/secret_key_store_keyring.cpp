#include "platform/secret_key_store_keyring.h"

#include "platform/file_lock.h"
#include "platform/private_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Zeroes a buffer that held key material before it is freed.
template <typename Bytes> struct Wipe {
    Bytes& bytes;
    ~Wipe() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
};

bool sameKey(const SecretKey& a, const SecretKey& b) {
    return sodium_memcmp(a.data(), b.data(), SecretKey::size()) == 0;
}

bool pathExists(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Set once a keyring on the bus has refused or not answered in time (a locked
// one whose unlock prompt nobody answers, one that never finishes starting):
// asking again would cost every later store object the same wait, so the
// key file serves for the rest of the run.
std::atomic_bool keyringGivenUp{false};

milliseconds leftUntil(Clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()),
                    milliseconds(0));
}

} // namespace

KeyringSecretKeyStore::KeyringSecretKeyStore(QString keyFilePath)
    : KeyringSecretKeyStore(std::move(keyFilePath), Timing{}) {}

KeyringSecretKeyStore::KeyringSecretKeyStore(QString keyFilePath, Timing timing)
    : m_keyFilePath(std::move(keyFilePath))
    , m_file(m_keyFilePath)
    , m_timing(timing) {}

KeyringSecretKeyStore::~KeyringSecretKeyStore() = default;

std::optional<SecretKey> KeyringSecretKeyStore::load() {
    return resolve(false);
}

std::optional<SecretKey> KeyringSecretKeyStore::obtain() {
    return resolve(true);
}

KeyringSecretKeyStore::Reach KeyringSecretKeyStore::reach() {
    if (m_reach != Reach::Unknown)
        return m_reach;
    m_reach = Reach::File;
    if (keyringGivenUp)
        return m_reach;
    m_item = std::make_unique<KeyringItem>();
    // No Secret Service on the bus, none to be started: the file at once.
    if (!m_item->serviceOnBus(m_timing.call))
        return m_reach;

    // One that is there may still be starting (autostart at logon): ask
    // again for a short while before giving up on it.
    const auto deadline = Clock::now() + m_timing.startup;
    for (;;) {
        const milliseconds attempt =
            std::clamp(leftUntil(deadline), milliseconds(1), m_timing.call);
        KeyringItem::Status status = m_item->connect(attempt);
        if (status == KeyringItem::Status::Done) {
            m_first = readKeyring(attempt);
            status = m_first.status;
            if (status == KeyringItem::Status::Done) {
                m_reach = Reach::Keyring;
                return m_reach;
            }
        }
        if (status == KeyringItem::Status::Refused || leftUntil(deadline) <= m_timing.retryPause) {
            keyringGivenUp = true;
            return m_reach;
        }
        std::this_thread::sleep_for(m_timing.retryPause);
    }
}

KeyringSecretKeyStore::KeyringKey KeyringSecretKeyStore::readKeyring(milliseconds timeout) {
    KeyringKey answer;
    const KeyringItem::Lookup lookup = m_item->lookup(timeout);
    answer.status = lookup.status;
    if (lookup.status != KeyringItem::Status::Done)
        return answer;
    if (!lookup.found) {
        answer.found = Found::Nothing;
        return answer;
    }
    QByteArray text(lookup.secret.data(), static_cast<qsizetype>(lookup.secret.size()));
    const Wipe<QByteArray> wipeText{text};
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const Wipe<QByteArray> wipeDecoded{decoded.decoded};
    if (!decoded || decoded.decoded.size() != static_cast<qsizetype>(SecretKey::size())) {
        answer.found = Found::NotAKey;
        return answer;
    }
    SecretKey key;
    std::memcpy(key.data(), decoded.decoded.constData(), SecretKey::size());
    answer.found = Found::Key;
    answer.key = std::move(key);
    return answer;
}

bool KeyringSecretKeyStore::storeInKeyring(const SecretKey& key) {
    QByteArray raw(reinterpret_cast<const char*>(key.data()), SecretKey::size());
    const Wipe<QByteArray> wipeRaw{raw};
    QByteArray text = raw.toBase64();
    const Wipe<QByteArray> wipeText{text};
    std::string secret(text.constData(), static_cast<std::size_t>(text.size()));
    const Wipe<std::string> wipeSecret{secret};
    return m_item->store(secret, m_timing.call) == KeyringItem::Status::Done;
}

QString KeyringSecretKeyStore::lockPath() const {
    if (m_keyFilePath.isEmpty())
        return {};
    return QFileInfo(m_keyFilePath).absolutePath() + QStringLiteral("/seal.lock");
}

std::optional<SecretKey> KeyringSecretKeyStore::resolve(bool create) {
    if (reach() != Reach::Keyring)
        return create ? m_file.obtain() : m_file.load();

    if (auto fileKey = m_file.load())
        return adoptKeyFile(std::move(*fileKey));

    KeyringKey current = std::exchange(m_first, KeyringKey{});
    if (current.status != KeyringItem::Status::Done)
        current = readKeyring(m_timing.call);
    switch (current.found) {
    case Found::Key:
        return std::move(current.key);
    case Found::NotAKey:
        return std::nullopt;
    case Found::Unknown: // it answered a moment ago and no longer does
        keyringGivenUp = true;
        return create ? m_file.obtain() : m_file.load();
    case Found::Nothing:
        break;
    }
    // A key file that is there but unreadable is left alone, as the file
    // store would: a key made now could not open what was sealed with it.
    if (!create || pathExists(m_keyFilePath))
        return std::nullopt;
    return createInKeyring();
}

std::optional<SecretKey> KeyringSecretKeyStore::adoptKeyFile(SecretKey fileKey) {
    const QString directory = QFileInfo(m_keyFilePath).absolutePath();
    const FileLock lock(lockPath());

    KeyringKey there = readKeyring(m_timing.call);
    if (there.status != KeyringItem::Status::Done) {
        keyringGivenUp = true;
        return fileKey;
    }
    if (there.found != Found::Key || !sameKey(*there.key, fileKey)) {
        if (!storeInKeyring(fileKey)) {
            keyringGivenUp = true;
            return fileKey;
        }
        there = readKeyring(m_timing.call);
    }
    // The file goes only once the keyring has given the same key back.
    if (there.found == Found::Key && sameKey(*there.key, fileKey) && QFile::remove(m_keyFilePath))
        syncDirectory(directory);
    return fileKey;
}

std::optional<SecretKey> KeyringSecretKeyStore::createInKeyring() {
    const QString directory = QFileInfo(m_keyFilePath).absolutePath();
    if (!m_keyFilePath.isEmpty())
        makePrivateDirectory(directory);
    // Two processes making the key at once must end up with one key.
    const FileLock lock(lockPath());

    KeyringKey there = readKeyring(m_timing.call);
    if (there.status == KeyringItem::Status::Done && there.found == Found::Nothing &&
        !pathExists(m_keyFilePath)) {
        if (storeInKeyring(SecretKey::random()))
            there = readKeyring(m_timing.call);
        else
            keyringGivenUp = true;
    }
    if (there.status != KeyringItem::Status::Done)
        keyringGivenUp = true;
    if (there.found == Found::Key)
        return std::move(there.key);
    if (there.found == Found::NotAKey)
        return std::nullopt;
    // The keyring would not keep it: the key file after all. A key made there
    // is moved into the keyring at a later start, once it takes keys again.
    return m_file.obtain();
}
