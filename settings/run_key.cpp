/*
 * Maps the autostart key onto one AutostartEntry. Only the value name "Halvecor" reaches the
 * entry; every other name reads as absent, is refused on write and deletes as absent.
 */
#include "settings/run_key.h"

#include "settings/registry_errors.h"

namespace {

const QString kEntryName = QStringLiteral("Halvecor");

} // namespace

RunKey::RunKey(AutostartEntry entry)
    : m_entry(std::move(entry)) {}

std::optional<StoredValue> RunKey::value(const QString& name) const {
    if (name != kEntryName || !m_entry.exists())
        return std::nullopt;
    // An entry that cannot be read still exists; its text then cannot be had.
    const auto program = m_entry.program();
    // Null data keeps the kind as text but makes string() yield nothing, so the value exists yet
    // cannot be read as text.
    return program ? StoredValue::text(*program) : StoredValue{ValueKind::String, QJsonValue()};
}

void RunKey::setValue(const QString& name, const StoredValue& value) {
    const bool isText = value.kind == ValueKind::String || value.kind == ValueKind::ExpandString;
    // Only a String or ExpandString value carrying text gives a program; any other value is
    // refused below.
    const auto program = isText ? value.string() : std::nullopt;
    if (name != kEntryName || !program)
        throw setDataFailed(name);
    if (const FileWrite written = m_entry.write(*program); !written)
        throw setDataFailed(name, written.reason);
}

bool RunKey::deleteValue(const QString& name) {
    if (name != kEntryName)
        return false;
    switch (m_entry.remove()) {
    case AutostartEntry::Removal::Removed:
        return true;
    case AutostartEntry::Removal::Absent:
        return false;
    case AutostartEntry::Removal::Failed:
        break;
    }
    throw deleteFailed(name);
}
