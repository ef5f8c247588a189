#pragma once

#include "app/errors.h"

#include <QString>

// The store's failures, worded as the registry class words them.

// The system's reason for a refused write, where there is one, follows the
// registry's wording, as the file errors give theirs.
inline ERegistryException setDataFailed(const QString& name, const QString& reason = {}) {
    QString message = QStringLiteral("Failed to set data for '%1'").arg(name);
    if (!reason.isEmpty())
        message += QStringLiteral(". ") + reason;
    return ERegistryException(message);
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
