#!/usr/bin/env bash
# test-service-package.sh BUILD_DIR
# Builds the signal service's Debian package from a built tree, installs it
# with apt-get, checks its files and its unit (systemd-analyze verify on the
# installed system, then the unit's command lines run by hand: no systemd
# runs here to start it), and that links an operator made to the unit are
# masked on removal, restored on reinstall and gone after a purge. Leaves the
# machine as it was. Needs root: exits 77 (skipped) otherwise, and when the
# package is installed already.
set -euo pipefail
build=$(cd "${1:?usage: test-service-package.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"

package=halvecor-signal-service
name=$package.service
unit=/usr/lib/systemd/system/$name
wanted=/etc/systemd/system/multi-user.target.wants/$name
mask=/etc/systemd/system/$name

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in cpack apt-get dpkg-deb systemd-analyze systemctl man setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
is_installed "$package" && skip "a $package package is installed already; it is left alone"
if [ -L "$wanted" ] || [ -L "$mask" ]; then
    skip "$name is enabled or masked already; it is left alone"
fi

work=$(mktemp -d)
# The service runs as nobody when the test runs as root.
chmod 0755 "$work"
installed_before="$work/installed-before"
installed_packages >"$installed_before"
cleanup() {
    set +e
    is_installed "$package" && apt_purge "$package"
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -q config-files &&
        apt_purge "$package"
    purge_brought "$installed_before"
    rm -rf "$work"
}
trap cleanup EXIT

echo "== building the package"
build_packages "$build" "$work/package"
deb=$(deb_of "$package" "$work/package")
basename "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6core6 libsodium23 libsqlite3-0; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

echo "== installing it"
apt_install "$deb" "$work/apt.log"

echo "== its files"
for file in /usr/bin/halvecor-signal-service "$unit" \
    /usr/share/man/man1/halvecor-signal-service.1.gz \
    /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz; do
    [ -f "$file" ] || fail "$file is missing"
done
[ -x /usr/bin/halvecor-signal-service ] || fail "the program is not executable"
unexpected=$(dpkg -L "$package" | grep -Ev '^(/\.|/usr(/bin(/halvecor-signal-service)?|/lib(/systemd(/system(/halvecor-signal-service\.service)?)?)?|/share(/man(/man1(/halvecor-signal-service\.1\.gz)?)?|/doc(/halvecor-signal-service(/.*)?)?)?)?)$' || true)
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"
[ "$(man -w halvecor-signal-service)" = /usr/share/man/man1/halvecor-signal-service.1.gz ] ||
    fail "man halvecor-signal-service finds no page"
# Not enabled on install: the operator chooses the database and address first.
[ ! -e "$wanted" ] || fail "the unit is enabled on install"

echo "== systemd-analyze verify"
out=$(systemd-analyze verify "$name" 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify finds fault with $name: $out"

echo "== the unit's command lines, run by hand"
run_unit_by_hand "$unit" "" "$work/run"

echo "== an operator's links through removal and purge"
systemctl enable "$name" >/dev/null 2>&1 || fail "systemctl enable"
[ -L "$wanted" ] || fail "systemctl enable made no link"
DEBIAN_FRONTEND=noninteractive apt-get remove "${apt_options[@]}" "$package" >/dev/null
[ ! -e "$unit" ] || fail "the unit is still there after removal"
[ "$(readlink "$mask")" = /dev/null ] || fail "the unit is not masked while removed"
apt_install "$deb" "$work/apt.log"
[ ! -e "$mask" ] || fail "the unit is still masked after reinstalling"
[ -L "$wanted" ] || fail "the operator's link is gone after reinstalling"
apt_purge "$package"
if [ -e "$unit" ] || [ -L "$wanted" ] || [ -L "$mask" ]; then
    fail "the unit or links to it are left after a purge: $(ls -l "$unit" "$wanted" "$mask" 2>&1)"
fi
echo "service package test passed"
