#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
# Idempotent; runs apt directly as root and through sudo otherwise.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  liblz4-dev libzip-dev nlohmann-json3-dev libssl-dev liblua5.4-dev libasio-dev
  libcurl4-openssl-dev libcpp-httplib-dev libopencore-amrnb-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev curl zip unzip
  ffmpeg espeak-ng lame libasound2-dev
  nginx  # only as the baseline of the content-server benchmark; never started as a service
  lz4
  libqrencode-dev libpng-dev libjpeg62-turbo-dev zbar-tools
  libfreetype-dev fonts-wqy-zenhei  # text drawing: FreeType and a font with Chinese glyphs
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

echo "bootstrap: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
