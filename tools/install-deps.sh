#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Idempotent: it asks apt only when a package is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config python3
  libsdl1.2-compat-dev libgl-dev xvfb xauth xdotool
  libvorbis-dev libvpx-dev liblz4-dev libfreetype-dev
  libfluidsynth-dev timgm6mb-soundfont fonts-dejavu-core
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  libpng-dev libjpeg-dev zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
