#!/bin/sh
# run-on-xvfb.sh COMMAND...: runs COMMAND on an X server of its own. Xvfb picks
# a free display itself (-displayfd), so tests started side by side never meet.
set -eu
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
tries=0
until grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "run-on-xvfb: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$dir/display")" "$@"
