/*
 * Binds the program key to its settings file, whose values it finds, sets and removes through the
 * SettingsKey interface.
 */
#pragma once

#include "settings/settings_file.h"
#include "settings/settings_key.h"

// The program key "Software\Brenholt\Halvecor": the settings file.
class ProgramKey final : public SettingsKey {
public:
    explicit ProgramKey(SettingsFile file);

    std::optional<StoredValue> value(const QString& name) const override;
    void setValue(const QString& name, const StoredValue& value) override;
    bool deleteValue(const QString& name) override;

private:
    SettingsFile m_file;
};
