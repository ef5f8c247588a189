#!/usr/bin/env bash
# Draws the settings window (three pages) and the intro window (four help
# pages) into docs/screenshots/, under a virtual X server with the real fonts.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${HALVECOR_BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja
fi
# The program's target also puts the help pages beside the executable.
cmake --build "$build" --target halvecor halvecor_screenshots

xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/settingswin/halvecor_screenshots" docs/screenshots "$build/bin"
