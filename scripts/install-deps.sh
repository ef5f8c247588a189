#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Halvecor needs.
# Safe to run again: apt-get skips what is already there. As root it also makes
# the unprivileged user the permission tests run as (make-test-user.sh).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # Qt 6 and the libraries we link
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libcpp-httplib-dev
  qt6-qpa-plugins qt6-translations-l10n qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libsodium-dev libsqlite3-dev libsecret-1-dev libcurl4-openssl-dev ccache
  # the signal service's PostgreSQL store: the client library, and the server the
  # tests start on their own (as the package's unprivileged user "postgres")
  libpq-dev postgresql-15
  # X11: the click on an XEmbed tray icon under a modal window, and the tray's
  # selection, asked of the X server to tell when a tray comes up
  libxcb1-dev libxcb-xinput-dev
  # the reference signal service's event-driven HTTP server, and the XML
  # parser that reads its calls quickly (QXmlStreamReader reads the rest)
  libmicrohttpd-dev libexpat1-dev
  # a throw-away certificate for the https tests of the service client
  openssl
  # fonts: Tahoma's metric-compatible clone, and a sans-serif fallback
  fonts-wine fonts-dejavu-core
  # a real X server and a person's hands, for end-to-end checks and screenshots
  xvfb xauth xdotool x11-utils imagemagick openbox
  # session bus, notifications and keyring for desktop integration tests
  dbus dbus-x11 gnome-keyring libsecret-tools
  # a real notification server, a real XEmbed tray host and a real
  # StatusNotifierItem tray host (xfce4-panel) for the desktop runs; gdbus to read
  # the tray's items, and Debian's python3 with dbus and gi for a tray host of
  # the test's own that comes up late
  dunst trayer xfce4-panel libglib2.0-bin python3-dbus python3-gi
  # Wayland: Qt's platform plugin, and weston's headless compositor that the
  # widget tests run against a second time (*_wayland)
  qt6-wayland weston
  # a private sound server with a null sink, so the sound tests play for real
  pulseaudio
  # fuzzing
  clang libclang-rt-14-dev
  # the Debian packages, their desktop metadata, manual pages and the service's
  # systemd unit: checked by their validators (systemd only for systemd-analyze;
  # nothing here starts it)
  appstream desktop-file-utils lintian man-db systemd
  # the unprivileged user of the permission tests: useradd, and setpriv to become it
  passwd util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run this script as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The unprivileged user that the permission tests run as under root.
if [ "$(id -u)" -eq 0 ]; then
  "$(dirname "$0")/make-test-user.sh"
fi
