#pragma once

#include <QString>

namespace halvecor {

// Parts of the program whose libraries the first window does not need (the
// HTTP stack, the sound back end, the keyring client) live in modules of their
// own, modules/lib<name>.so beside the executable, loaded the first time one
// of them is needed, so that a start does not pay for them. A module stays
// loaded for the rest of the run.
//
// The address of a module's function: the module is looked for in the folder
// modules beside the executable, then where the dynamic linker looks for this
// executable's own libraries (a build tree's run path). Throws Exception when the module is
// missing, cannot be loaded or lacks the function.
[[nodiscard]] void* moduleFunction(const char* module, const char* function);

// The same, from the given directory only.
[[nodiscard]] void* moduleFunction(const QString& directory, const char* module,
                                   const char* function);

} // namespace halvecor
