// The settings file's reader: any bytes give values or nothing, and what it
// reads is written and read back the same.
#include "app/errors.h"
#include "settings/settings_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto values = parseSettings(bytes);
        if (!values)
            return 0;
        for (const StoredValue& value : *values) {
            (void)value.number();
            (void)value.string();
            (void)value.bytes();
        }
        const auto again = parseSettings(serializeSettings(*values));
        if (!again || again->keys() != values->keys())
            std::abort();
        for (auto it = values->begin(); it != values->end(); ++it) {
            const StoredValue& other = again->value(it.key());
            if (other.kind != it->kind || other.data != it->data)
                std::abort();
        }
    } catch (const Exception&) {
        // the reader's own refusal of a bad file
    }
    return 0;
}
