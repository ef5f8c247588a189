#!/usr/bin/env bash
# Makes the unprivileged user the permission tests run as when the tests are
# started as root (tests/support/run-as-test-user.sh): a system user with its
# own group, no home and no login shell. Root only; safe to run again.
set -euo pipefail

user=halvecor-test
if id -u "$user" >/dev/null 2>&1; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "make-test-user: run this script as root to make the user $user" >&2
  exit 1
fi
useradd --system --user-group --no-create-home --home-dir /nonexistent \
  --shell /usr/sbin/nologin --comment "Halvecor permission tests" "$user"
