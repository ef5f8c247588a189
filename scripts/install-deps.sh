#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Halvecor needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # Qt 6 and the libraries we link
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libcpp-httplib-dev
  qt6-qpa-plugins qt6-translations-l10n qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libsodium-dev libsqlite3-dev libsecret-1-dev libcurl4-openssl-dev ccache
  # the reference signal service's event-driven HTTP server
  libmicrohttpd-dev
  # a throw-away certificate for the https tests of the service client
  openssl
  # fonts: Tahoma's metric-compatible clone, and a sans-serif fallback
  fonts-wine fonts-dejavu-core
  # a real X server and a person's hands, for end-to-end checks and screenshots
  xvfb xauth xdotool x11-utils imagemagick openbox
  # session bus, notifications and keyring for desktop integration tests
  dbus dbus-x11 gnome-keyring libsecret-tools
  # a private sound server with a null sink, so the sound tests play for real
  pulseaudio
  # fuzzing
  clang libclang-rt-14-dev
  # the Debian package and its desktop metadata: checked by their validators
  appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
