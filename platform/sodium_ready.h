#pragma once

// Initialises libsodium on first use; false when it cannot run here (then no
// key may be made and nothing sealed).
bool ensureSodiumReady();
