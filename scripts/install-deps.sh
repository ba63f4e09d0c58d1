#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velkora needs.
# Skips what is already installed; refreshes the package lists only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang ccache
  # libraries the program links
  qt6-base-dev libgl-dev libpng-dev libfontconfig-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev libsodium-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxtst-dev libxdo-dev libasound2-dev
  # typing into native Wayland windows through the compositor's virtual keyboard: the client
  # library, wayland-scanner (libwayland-bin, with the dev package) and keymaps of our own
  libwayland-dev libxkbcommon-dev
  # Qt's Wayland platform plugin: a native Wayland client in Wayland sessions
  qt6-wayland
  # fonts: without a CJK font every Chinese text shows as boxes
  fonts-wqy-microhei
  # Qt's own texts in Chinese: the standard buttons (确定, 取消, 是, 否) and the edit boxes' menus
  qt6-translations-l10n
  # the Debian package (make deb): lintian checks it, rsvg-convert draws the icon's sizes;
  # its test checks the AppStream file with appstreamcli and the manual page with man
  lintian librsvg2-bin appstream man-db
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev zlib1g-dev
  xvfb xauth xdotool x11-utils trayer imagemagick
  # the Wayland test: sway headless (wlroots) with Xwayland, and grim for its screenshots
  sway xwayland grim
  # a CPU hog beside the suite: the tests must not depend on how busy the machine is
  stress-ng
  # the portal tests: a private session bus and a stand-in portal written in Python
  dbus-daemon dbus-bin python3 python3-dbus python3-gi
  # what a start runs and connects to (strace), and a screen reader's accessibility bus
  strace at-spi2-core
  # typing through a Chinese input method: fcitx5 and IBus with pinyin on a private session bus,
  # into a GTK 3 field (Python bindings) and a Qt field
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-gtk3 fcitx5-frontend-qt6 ibus ibus-libpinyin ibus-gtk3
  gir1.2-gtk-3.0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  command -v sudo >/dev/null || { echo "Please run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
