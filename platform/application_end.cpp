#include "platform/application_end.h"

#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

namespace halvecor {

int endApplication(int exitCode) {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return exitCode;
    // Nothing of ours is left to destroy; what stdio still holds goes out.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace halvecor
