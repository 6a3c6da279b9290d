#!/bin/sh
# Installs the Debian packages that building, testing and running Brimwell need,
# and only those that are missing. Safe to run again; quiet when nothing is missing.
set -eu

packages="
  build-essential cmake ninja-build pkg-config file
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsimdjson-dev nlohmann-json3-dev libicu-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dash
  dbus-daemon trayer xdotool x11-utils imagemagick libxcb1-dev
  fonts-dejavu-core fonts-noto-cjk qt6-translations-l10n
  qt6-wayland
  xfce4-panel xfwm4 xfconf
  sway waybar grim wtype jq libwayland-dev xwayland
  help2man lintian appstream desktop-file-utils
  ccache clang-tidy
"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing </dev/null
