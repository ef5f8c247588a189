#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class SettingsStore;

// Opens the program key of the store for the caller and closes it afterwards,
// as the windows do.
void withStore(const std::function<void(SettingsStore&)>& use);

// Short reads of the program key, each through its own store object as the
// windows do it.
bool storedExists(const QString& name);
bool storedBool(const QString& name);
qint32 storedInteger(const QString& name);
QString storedString(const QString& name);
