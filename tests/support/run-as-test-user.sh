#!/usr/bin/env bash
# run-as-test-user.sh BINARY [ARGS...]: runs a test binary as the unprivileged
# user halvecor-test when started as root (as CI runs the tests), so that
# permission bits refuse it what they refuse any user; as anyone else, runs it
# as it is. The binary is copied into a private folder of that user, since the
# build tree may lie where the user cannot reach it (under /root); HOME and
# TMPDIR point into that folder, which is removed afterwards.
set -euo pipefail

binary=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  exec "$binary" "$@"
fi

user=halvecor-test
if ! id -u "$user" >/dev/null 2>&1; then
  echo "run-as-test-user: there is no user $user; run scripts/install-deps.sh as root" >&2
  exit 1
fi

work=$(mktemp -d /tmp/halvecor-test-user.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/home" "$work/tmp"
cp -- "$binary" "$work/"
chown -R "$user:$(id -gn "$user")" "$work"
chmod 0700 "$work"
cd "$work"

status=0
setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups --inh-caps=-all -- \
  env HOME="$work/home" TMPDIR="$work/tmp" "$work/$(basename -- "$binary")" "$@" || status=$?
exit "$status"
