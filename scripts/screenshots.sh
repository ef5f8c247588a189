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

# The Tahoma clone of fonts-wine lies outside fontconfig's search path; add
# its folder for this run only.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>/usr/share/wine/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF

FONTCONFIG_FILE="$work/fonts.conf" xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/settingswin/halvecor_screenshots" docs/screenshots "$build/bin"
