#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program; with --package-check,
# also lintian, which only scripts/package-check.sh uses.
# Does nothing when everything is already present. Works as root, uses sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  qt6-l10n-tools qt6-translations-l10n
  libpoppler-cpp-dev libplist-dev libbackward-cpp-dev libdw-dev libqpdf-dev
  libturbojpeg0-dev libimagequant-dev libtiff-dev libopenjp2-7-dev zlib1g-dev libharfbuzz-dev libfreetype-dev
  ghostscript poppler-utils fonts-dejavu-core
  afdko-bin fonts-urw-base35
  xvfb xauth dbus
  desktop-file-utils appstream file
)
if [ "${1:-}" = --package-check ]; then
  packages+=(lintian)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
