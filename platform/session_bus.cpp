#include "platform/session_bus.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace halvecor {

namespace {

// An address no D-Bus library can connect to: connecting fails at once.
constexpr const char* kNoBus = "disabled:";

} // namespace

bool sessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0')
        return std::strcmp(address, kNoBus) != 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    // libdbus takes the socket only when it is the user's own.
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

void refuseSessionBusAutolaunch() {
    if (!sessionBusNamed())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

} // namespace halvecor
