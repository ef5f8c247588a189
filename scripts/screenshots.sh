#!/usr/bin/env bash
# Draws the settings window (three pages) and the intro window (four help
# pages) into docs/screenshots/, under a virtual X server with the real fonts;
# then every window at a screen scale of 2 into docs/screenshots/hidpi/, where
# icons, glyphs and text must stay sharp and unclipped.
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

QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2560x1600x24" \
  "$build/tests/settingswin/halvecor_screenshots" --every-window docs/screenshots/hidpi "$build/bin"
