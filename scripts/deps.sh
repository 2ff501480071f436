#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing,
# so a ready machine never touches apt.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsqlite3-dev nlohmann-json3-dev libtweeny-dev libbullet-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri
)
# Extra packages a caller needs (scripts/test.sh asks for clang for the fuzzer).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "error: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# One apt at a time (the test command runs builds side by side, each of which may ask).
$sudo flock /tmp/apt.lock apt-get update -q
$sudo flock /tmp/apt.lock apt-get install -y -q --no-install-recommends "${missing[@]}"
