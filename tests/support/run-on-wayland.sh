#!/bin/sh
# run-on-wayland.sh TEST [ARG...]: runs a test on the wayland platform against
# a headless weston of its own, in a private XDG_RUNTIME_DIR, and returns the
# test's exit code. Weston is stopped however the test ends.
set -eu

runtime=$(mktemp -d "${TMPDIR:-/tmp}/halvecor-wayland.XXXXXX")
chmod 0700 "$runtime"
socket=wayland-halvecor
weston_pid=
test_pid=

stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}
# A test still running when the wrapper is told to end (CTest's timeout) goes
# first, then weston.
cleanup() {
    stop "$test_pid"
    stop "$weston_pid"
    rm -rf -- "$runtime"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# No idle blanking (a long test would lose its outputs), no on-screen keyboard
# process, no panel taking room from the windows.
cat >"$runtime/weston.ini" <<'EOF'
[core]
idle-time=0

[shell]
panel-position=none

[input-method]
path=
EOF

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
    --config="$runtime/weston.ini" --log="$runtime/weston.log" </dev/null &
weston_pid=$!

# The socket appears once weston listens; a weston that dies or never gets
# there ends the run with its log.
tries=0
while [ ! -S "$runtime/$socket" ]; do
    if ! kill -0 "$weston_pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
        echo "run-on-wayland: weston did not start:" >&2
        cat "$runtime/weston.log" >&2 2>/dev/null || true
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done

# An absolute WAYLAND_DISPLAY: tests give their children an XDG_RUNTIME_DIR of
# their own, where no compositor listens. Qt's own compose input context: the
# headless back end has no seat, and Qt 6.4's Wayland text input dereferences
# the missing seat when a line edit paints its cursor (every desktop has one).
# In the background, so that a signal to the wrapper is handled at once.
env QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$runtime/$socket" XDG_RUNTIME_DIR="$runtime" \
    QT_IM_MODULE=compose "$@" &
test_pid=$!
status=0
wait "$test_pid" || status=$?
test_pid=
exit "$status"
