#!/bin/sh
# run-in-session.sh keyring|bare TEST [ARG...]
# Runs a test on a session bus of its own, in a home of its own, so that it
# never meets the real user's keyring: with an unlocked gnome-keyring on the
# bus ("keyring"), or with nothing on the bus that is or could start a Secret
# Service ("bare").
set -eu
mode=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$HOME" "$XDG_RUNTIME_DIR"

status=0
case $mode in
keyring)
    # The daemon leaves when the bus it serves goes away.
    dbus-run-session -- sh -c \
        'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
        sh "$@" || status=$?
    ;;
bare)
    dbus-run-session --config-file="$here/../support/session-without-services.conf" -- "$@" || status=$?
    ;;
*)
    echo "run-in-session.sh: unknown mode $mode" >&2
    status=2
    ;;
esac
exit "$status"
