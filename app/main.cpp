/*
 * Marks process entry for the start-up trace, then runs start-up.
 */
#include "app/startup.h"
#include "app/startup_trace.h"

int main(int argc, char** argv) {
    halvecor::startupMark("main");
    return runHalvecor(argc, argv);
}
