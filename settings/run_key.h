#pragma once

#include "settings/autostart_entry.h"
#include "settings/settings_key.h"

// The autostart key "Software\Microsoft\Windows\CurrentVersion\Run". Its one
// value the program uses, "Halvecor", is the XDG autostart entry: it exists
// while the entry's file exists and reads as the program the entry starts.
// Other value names have no place here: they never exist and writing one is
// refused, since nothing on this platform would act on them.
class RunKey final : public SettingsKey {
public:
    explicit RunKey(AutostartEntry entry);

    std::optional<StoredValue> value(const QString& name) const override;
    void setValue(const QString& name, const StoredValue& value) override;
    bool deleteValue(const QString& name) override;

private:
    AutostartEntry m_entry;
};
