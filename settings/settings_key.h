#pragma once

#include "settings/stored_value.h"

#include <QString>

#include <optional>

// One open key of the store: the named values behind it, whatever keeps them.
// Typing (which reader accepts which kind) is the store's business; a key only
// finds, sets and removes values.
class SettingsKey {
public:
    virtual ~SettingsKey() = default;

    // The value, or nothing when there is none (or the key cannot be read).
    virtual std::optional<StoredValue> value(const QString& name) const = 0;
    // Throws ERegistryException "Failed to set data for '%s'" when refused.
    virtual void setValue(const QString& name, const StoredValue& value) = 0;
    // True when the value was there and is now gone; false when it was not there.
    virtual bool deleteValue(const QString& name) = 0;
};
