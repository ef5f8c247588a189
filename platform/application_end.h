#pragma once

namespace halvecor {

// Returns exitCode for main() to return, so that the application is torn
// down as usual; on the wayland platform the process ends here instead.
// Qt 6.4's Wayland client can hang for ever in that teardown: one of its
// event threads is left in wl_display_read_events() waiting for a read the
// main thread prepared and will not make. Call it with the application still
// alive and everything saved; only the platform connection is left undone.
int endApplication(int exitCode);

} // namespace halvecor
