#!/usr/bin/env bash
# test-service-unit.sh BUILD_DIR
# Installs the signal service's component of a built tree into a staging root
# beside systemd's own units and checks its unit offline: systemd-analyze
# verify must find nothing to say, the sandbox must keep the exposure that
# systemd-analyze security reports low, and the unit's command lines must
# start the staged program. Each check is first shown to catch a broken unit.
set -euo pipefail
build=$(cd "${1:?usage: test-service-unit.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"

name=halvecor-signal-service.service
# On systemd's exposure scale from 0 to 10, one decimal.
max_exposure=1.5

command -v systemd-analyze >/dev/null || fail "systemd-analyze is not installed (scripts/install-deps.sh)"
work=$(mktemp -d)
# The service runs as nobody when the test runs as root.
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT

root="$work/root"
units="$root/usr/lib/systemd/system"
mkdir -p "$units"
# The targets and units ours refers to.
for dir in /lib/systemd/system /usr/lib/systemd/system; do
    [ -d "$dir" ] && cp -a "$dir/." "$units/"
done
rm -f "$units/$name"
DESTDIR="$root" cmake --install "$build" --component signal_service --prefix /usr >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }
unit="$units/$name"
[ -f "$unit" ] || fail "the component installs no $name"
cp "$unit" "$work/unit.good"

# verify_unit: no complaint at all; systemd-analyze verify reports many
# faults with exit status 0.
verify_unit() {
    local out status=0
    out=$(systemd-analyze verify --man=no --root="$root" "$name" 2>&1) || status=$?
    [ "$status" -eq 0 ] && [ -z "$out" ] && return 0
    echo "$out"
    return 1
}
exposure_ok() {
    systemd-analyze security --offline=true --root="$root" --threshold="${max_exposure/./}" \
        "$name" >"$work/security.log" 2>&1
}

echo "== the checks catch a broken unit"
broken=(
    's/^ProtectHome=yes$/ProtectHome=sometimes/'
    's/^UMask=/UMaks=/'
    's|^ExecStart=/usr/bin/|ExecStart=/usr/bin/missing-|'
)
for edit in "${broken[@]}"; do
    sed "$edit" "$work/unit.good" >"$unit"
    cmp -s "$unit" "$work/unit.good" && fail "'$edit' changes nothing in the unit"
    verify_unit >/dev/null && fail "systemd-analyze verify accepts the unit after '$edit'"
done
# Without its sandbox the service is exposed.
sed '/^CapabilityBoundingSet=/,/^\[Install\]/{/^\[Install\]/!d}' "$work/unit.good" >"$unit"
exposure_ok && fail "the unit without its sandbox passes the exposure threshold"
cp "$work/unit.good" "$unit"

echo "== systemd-analyze verify"
verify_unit || fail "systemd-analyze verify finds fault with $name"

echo "== systemd-analyze security"
exposure_ok || { cat "$work/security.log"; fail "the exposure is above $max_exposure"; }
tail -n 1 "$work/security.log"

echo "== the unit's command lines, run by hand"
run_unit_by_hand "$unit" "$root" "$work/run"
echo "the unit passed"
