#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-svg-dev qt6-multimedia-dev
  libqt6opengl6-dev libgl-dev
  libxml2-dev libxslt1-dev libtidy-dev
  libmp3lame-dev lame libmpg123-dev libsoundtouch-dev
  python3
  zlib1g-dev libminizip-dev
  libicu-dev
  libespeak-ng-dev espeak-ng-data espeak-ng libspeechd-dev
  libasound2-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
