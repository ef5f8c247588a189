#!/usr/bin/env bash
# test-lintian.sh BUILD_DIR
# Builds both Debian packages from a built tree and runs lintian on each: any
# error or warning fails the test (information tags are shown, not counted).
set -euo pipefail
build=$(cd "${1:?usage: test-lintian.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"

for tool in cpack lintian; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_packages "$build" "$work/package"

failed=0
for package in halvecor halvecor-signal-service; do
    deb=$(deb_of "$package" "$work/package")
    echo "== lintian $(basename "$deb")"
    status=0
    lintian --display-info --tag-display-limit 0 --fail-on error,warning "$deb" \
        >"$work/$package.lintian" 2>&1 || status=$?
    cat "$work/$package.lintian"
    if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$work/$package.lintian"; then
        echo "FAILED: lintian finds fault with $package (exit status $status)" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "lintian passed both packages"
