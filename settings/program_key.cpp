/*
 * Serves the program key's values from a SettingsFile, reading the file afresh on each lookup and
 * making each change through its locked update.
 */
#include "settings/program_key.h"

#include "settings/registry_errors.h"

ProgramKey::ProgramKey(SettingsFile file)
    : m_file(std::move(file)) {}

// A file that cannot be read answers as no value.
std::optional<StoredValue> ProgramKey::value(const QString& name) const {
    const auto values = m_file.read();
    if (!values)
        return std::nullopt;
    const auto it = values->constFind(name);
    if (it == values->cend())
        return std::nullopt;
    return *it;
}

void ProgramKey::setValue(const QString& name, const StoredValue& value) {
    const FileWrite written = m_file.update([&](StoredValues& values) {
        values.insert(name, value);
        // Always true: a set is written even when the value is unchanged.
        return true;
    });
    if (!written)
        throw setDataFailed(name, written.reason);
}

bool ProgramKey::deleteValue(const QString& name) {
    // Asking first keeps a read-only directory from failing the removal of a
    // value that is not there.
    if (!value(name))
        return false;
    bool existed = false;
    const FileWrite written = m_file.update([&](StoredValues& values) {
        existed = values.remove(name) > 0;
        // False when the value vanished since the check above, so nothing is written.
        return existed;
    });
    if (!written)
        throw deleteFailed(name);
    return existed;
}
