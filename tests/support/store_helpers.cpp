/*
 * Test helpers for the program key of a SettingsStore. withStore opens the key with
 * KEY_ALL_ACCESS, hands the store to a callback and closes the key afterwards. Each stored* read
 * builds its own default store, opens the key and returns one value.
 */
#include "tests/support/store_helpers.h"

#include "settings/settings_store.h"

void withStore(const std::function<void(SettingsStore&)>& use) {
    SettingsStore store(KEY_ALL_ACCESS);
    store.OpenKey(kProgramKey, true);
    use(store);
    store.CloseKey();
}

bool storedExists(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ValueExists(name);
}

bool storedBool(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ReadBool(name);
}

qint32 storedInteger(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ReadInteger(name);
}

QString storedString(const QString& name) {
    SettingsStore reg;
    reg.OpenKey(kProgramKey, true);
    return reg.ReadString(name);
}
