#include "settings/settings_store.h"

#include "platform/secret_key_store.h"
#include "settings/password_seal.h"
#include "settings/program_key.h"
#include "settings/registry_errors.h"
#include "settings/run_key.h"

#include <QStringList>

// Only the two keys the program uses have a backing here: the program key
// (the settings file) and the autostart key (the autostart entry). Any other
// path cannot be opened, which the callers meet as a key that cannot be
// created: nothing exists in it and every write is refused.
class SettingsStore::Key {
public:
    Key(QString keyPath, std::unique_ptr<SettingsKey> keyValues)
        : path(std::move(keyPath))
        , values(std::move(keyValues)) {}

    QString path;
    std::unique_ptr<SettingsKey> values;
};

namespace {

// The key's path from the root: separators normalised, no empty parts. A path
// with a leading separator starts at the root; another is taken from the open
// key when there is one.
QString fullKeyPath(const QString& currentPath, const QString& path) {
    const bool fromRoot = path.startsWith(u'\\') || currentPath.isEmpty();
    QStringList parts;
    if (!fromRoot)
        parts = currentPath.split(u'\\', Qt::SkipEmptyParts);
    parts += path.split(u'\\', Qt::SkipEmptyParts);
    return parts.join(u'\\');
}

bool samePath(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

SettingsStore::SettingsStore(quint32 access)
    : m_access(access) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::OpenKey(const QString& key, bool canCreate) {
    const QString path = fullKeyPath(m_key ? m_key->path : QString(), key);
    // A failed open leaves no key open, so nothing is written to the key
    // opened before it.
    m_key.reset();

    if (samePath(path, kAutostartKey)) {
        // The autostart key is there on every account.
        m_key = std::make_unique<Key>(
            path, std::make_unique<RunKey>(AutostartEntry(AutostartEntry::defaultPath())));
        return true;
    }
    if (!samePath(path, kProgramKey))
        return false;

    SettingsFile file(SettingsFile::defaultDirectory());
    if (!(canCreate ? file.createDirectory() : file.directoryExists()))
        return false;
    // The key is open before the file is looked at: a damaged file is moved
    // aside and reported from here, and whoever goes on finds an empty key.
    m_key = std::make_unique<Key>(path, std::make_unique<ProgramKey>(file));
    if (!file.read()) {
        m_key.reset(); // a file we may not read: as a key we may not open
        return false;
    }
    return true;
}

void SettingsStore::CloseKey() {
    m_key.reset();
}

bool SettingsStore::ValueExists(const QString& name) const {
    return m_key && m_key->values->value(name).has_value();
}

qint32 SettingsStore::ReadInteger(const QString& name) const {
    const auto value = m_key ? m_key->values->value(name) : std::nullopt;
    // As the registry reads four bytes: a value that does not fit them cannot
    // be read at all; one that fits but is not a DWORD has the wrong type.
    const auto size = value ? value->registrySize() : std::nullopt;
    if (!size || *size > 4)
        throw getDataFailed(name);
    if (value->kind != ValueKind::Dword)
        throw invalidDataType(name);
    const auto number = value->number();
    if (!number)
        throw getDataFailed(name);
    return *number;
}

bool SettingsStore::ReadBool(const QString& name) const {
    return ReadInteger(name) != 0;
}

QString SettingsStore::ReadString(const QString& name) const {
    const auto value = m_key ? m_key->values->value(name) : std::nullopt;
    if (!value)
        return {};
    if (value->kind != ValueKind::String && value->kind != ValueKind::ExpandString)
        throw invalidDataType(name);
    const auto text = value->string();
    if (!text)
        throw getDataFailed(name);
    return *text;
}

QString SettingsStore::ReadProtectedString(const QString& name) const {
    const auto value = m_key ? m_key->values->value(name) : std::nullopt;
    if (!value)
        return {};
    if (value->kind != ValueKind::Binary)
        return ReadString(name); // the password kept as text is the password
    const auto sealed = value->bytes();
    if (!sealed)
        return {};
    const auto keys = makeSecretKeyStore();
    return unsealText(*sealed, *keys).value_or(QString());
}

void SettingsStore::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void SettingsStore::WriteInteger(const QString& name, qint32 value) {
    if (!m_key)
        throw setDataFailed(name);
    m_key->values->setValue(name, StoredValue::dword(value));
}

void SettingsStore::WriteString(const QString& name, const QString& value) {
    if (!m_key)
        throw setDataFailed(name);
    m_key->values->setValue(name, StoredValue::text(value));
}

void SettingsStore::WriteProtectedString(const QString& name, const QString& value) {
    if (!m_key)
        throw setDataFailed(name);
    const auto keys = makeSecretKeyStore();
    const auto sealed = sealText(value, *keys);
    if (!sealed)
        throw setDataFailed(name, keys->failureReason());
    m_key->values->setValue(name, StoredValue::binary(*sealed));
}

bool SettingsStore::DeleteValue(const QString& name) {
    return m_key && m_key->values->deleteValue(name);
}

void SettingsStore::checkSettingsFile() {
    const SettingsFile file(SettingsFile::defaultDirectory());
    if (file.directoryExists())
        file.read(); // only for the report; every handler reads afresh
}
