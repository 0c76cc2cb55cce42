#!/usr/bin/env bash
# Installs the Debian packages Zwatter builds, tests and benchmarks with.
# Asks dpkg first, so a second run needs neither the network nor root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qtkeychain-qt6-dev qt6-translations-l10n
  libsodium-dev libopus-dev libspeexdsp-dev
  xvfb xauth xdotool icewm libx11-dev pulseaudio gnome-keyring dbus dbus-x11 libsecret-tools
  iproute2 nftables
  libbenchmark-dev libssl-dev clang-format
  desktop-file-utils appstream lintian man-db
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo -n)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
