#pragma once

#include "settings/stored_value.h"

#include <QByteArray>

#include <optional>

// The settings file's layout:
//   {"format": 1,
//    "values": {"Interval": {"type": "dword", "data": 30000},
//               "Login":    {"type": "sz", "data": "demo"},
//               "Password": {"type": "binary", "data": "<base64>"}}}
// Each value carries its kind, so a number is never mistaken for text.

// The values of a settings file; nothing when the bytes are not one (not JSON,
// cut short, another shape, an unknown kind).
std::optional<StoredValues> parseSettings(const QByteArray& bytes);

QByteArray serializeSettings(const StoredValues& values);
