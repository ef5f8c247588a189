#pragma once

#include "app/errors.h"

#include <QString>

// The store's failures, worded as the registry class words them.

inline ERegistryException setDataFailed(const QString& name) {
    return ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

inline ERegistryException getDataFailed(const QString& name) {
    return ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

inline ERegistryException invalidDataType(const QString& name) {
    return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

// A value that is there but could not be removed: reported rather than
// answered with false, which callers read as "was not there".
inline ERegistryException deleteFailed(const QString& name) {
    return ERegistryException(QStringLiteral("Failed to delete value '%1'").arg(name));
}
