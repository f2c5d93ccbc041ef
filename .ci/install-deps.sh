#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
pkgs=(build-essential cmake ninja-build pkg-config libgtest-dev googletest libbenchmark-dev
      g++-mingw-w64-i686 gcc-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686
      g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64
      wine wine32 wine64 xvfb xauth
      libopenimageio-dev libimath-dev openimageio-tools ffmpeg
      clang libclang-rt-14-dev python3 chromium fonts-dejavu-core imagemagick libosmesa6-dev
      nlohmann-json3-dev zlib1g-dev libz-mingw-w64-dev
      frei0r-plugins-dev frei0r-plugins melt gstreamer1.0-tools gstreamer1.0-plugins-base
      gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
