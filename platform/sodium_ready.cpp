#include "platform/sodium_ready.h"

#include <sodium.h>

bool ensureSodiumReady() {
    // The first call initialises; a function-local static runs it exactly once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
