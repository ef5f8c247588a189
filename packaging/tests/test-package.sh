#!/usr/bin/env bash
# test-package.sh BUILD_DIR
# Builds the Debian package from a built tree, installs it with apt-get (which
# brings what it depends on), checks that its files are where they belong,
# starts the installed program under Xvfb in a home of its own and waits for
# its first window, then removes the package and whatever apt brought for it,
# so the machine is left as it was. Needs root: exits 77 (skipped) otherwise,
# and when a halvecor package is installed already.
set -euo pipefail
build=$(cd "${1:?usage: test-package.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package-lib.sh
. "$here/package-lib.sh"

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in cpack apt-get dpkg-deb man xvfb-run xdotool xprop dbus-run-session identify; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if is_installed halvecor; then
    skip "a halvecor package is installed already; it is left alone"
fi

work=$(mktemp -d)
installed_before="$work/installed-before"
installed_packages >"$installed_before"

app=
cleanup() {
    set +e
    [ -n "$app" ] && kill "$app" 2>/dev/null
    is_installed halvecor && apt_purge halvecor
    # What apt installed only for the package goes with it.
    purge_brought "$installed_before"
    rm -rf "$work"
}
trap cleanup EXIT

echo "== building the package"
build_packages "$build" "$work/package"
deb=$(deb_of halvecor "$work/package")
echo "$(basename "$deb")"

echo "== its dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for dep in libqt6core6 libqt6widgets6 libsodium23 libsecret-1-0 \
    libcurl4 qt6-qpa-plugins qt6-translations-l10n libqt6svg6 gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good fonts-wine dbus xdg-utils; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

echo "== installing it"
apt_install "$deb" "$work/apt.log"

echo "== its files"
for file in /usr/lib/halvecor/halvecor /usr/lib/halvecor/s1.rtf /usr/lib/halvecor/s2.rtf \
    /usr/lib/halvecor/s3.rtf /usr/lib/halvecor/s4.rtf \
    /usr/lib/halvecor/coin_dropped_on_wooden_floor.wav \
    /usr/share/applications/Halvecor.desktop \
    /usr/share/metainfo/org.brenholt.Halvecor.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/halvecor.svg \
    /usr/share/doc/halvecor/copyright /usr/share/doc/halvecor/changelog.gz; do
    [ -f "$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/halvecor.png
    [ -f "$icon" ] || fail "$icon is missing"
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] ||
        fail "$icon is not a ${size}x${size} PNG"
done
# The modules loaded at first use: there, and every library they need installed.
for module in halvecor_http halvecor_sound halvecor_keyring; do
    file=/usr/lib/halvecor/modules/lib$module.so
    [ -f "$file" ] || fail "$file is missing"
    if ldd "$file" | grep -q 'not found'; then
        fail "$file needs libraries that are not installed: $(ldd "$file" | grep 'not found')"
    fi
done
[ -x /usr/lib/halvecor/halvecor ] || fail "the program is not executable"
[ "$(readlink -f /usr/bin/halvecor)" = /usr/lib/halvecor/halvecor ] ||
    fail "/usr/bin/halvecor does not lead to /usr/lib/halvecor/halvecor"
# Nothing of the build or of the tests comes along.
unexpected=$(dpkg -L halvecor | grep -Ev '^(/\.|/usr(/bin(/halvecor)?|/lib(/halvecor(/.*)?)?|/share(/applications(/Halvecor\.desktop)?|/metainfo(/org\.brenholt\.Halvecor\.metainfo\.xml)?|/icons(/hicolor(/.*)?)?|/doc(/halvecor(/.*)?)?|/man(/man1(/halvecor\.1\.gz)?)?)?)?)$' || true)
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"
[ "$(man -w halvecor)" = /usr/share/man/man1/halvecor.1.gz ] || fail "man halvecor finds no page"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate /usr/share/applications/Halvecor.desktop || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net /usr/share/metainfo/org.brenholt.Halvecor.metainfo.xml ||
        fail "AppStream metadata"
fi

echo "== starting the installed program"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/run" TEMP="$work/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TEMP"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
cd "$work"
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
    set -u
    halvecor >"$1/halvecor.log" 2>&1 &
    app=$!
    # A fresh user meets the intro window first, alone.
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "Знакомство" | head -n1)
    if [ -n "$window" ]; then
        xprop -id "$window" WM_CLASS >"$1/wm_class"
        xdotool search --onlyvisible --name "." >"$1/visible" || true
        for w in $(cat "$1/visible"); do xdotool getwindowname "$w"; done >"$1/visible_names"
    fi
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    [ -n "$window" ] && exit 0
    exit 1
' sh "$work" || { cat "$work/halvecor.log" 2>/dev/null; fail "the intro window did not appear"; }
grep -q '"Halvecor"' "$work/wm_class" || fail "window class $(cat "$work/wm_class") is not Halvecor"
echo "visible windows: $(tr '\n' ';' <"$work/visible_names")"
# The intro window is up alone: no error box came with it (a help page
# missing beside the installed program would bring one).
[ "$(grep -vc 'Знакомство' "$work/visible_names")" -eq 0 ] ||
    fail "other windows beside the intro window: $(cat "$work/visible_names")"

echo "== removing it"
apt_purge halvecor
[ ! -e /usr/lib/halvecor/halvecor ] || fail "the program is still there after removal"
echo "package test passed"
