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
  golang-go golang-github-xtaci-kcp-dev  # only to build kcp-go's peer of the KCP benchmark
  lz4
  lua5.4  # luac5.4 checks the generated Lua definitions file
  libqrencode-dev libpng-dev libjpeg62-turbo-dev zbar-tools
  libfreetype-dev fonts-wqy-zenhei  # text drawing: FreeType and a font with Chinese glyphs
  libsdl2-dev  # the optional desktop window of `quon run --window`
  xvfb xdotool  # the window test: a virtual X display and a real click into it
  python3  # scripts/demo_art.py draws the demo's art at build time
  libcli11-dev  # command-line parsing of every quon command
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
# No package may start a system service (nginx is only a benchmark baseline): where the
# machine has no policy of its own, one refuses every start for the install's length.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee "$policy" >/dev/null
  "${SUDO[@]}" chmod 755 "$policy"
  trap '"${SUDO[@]}" rm -f "$policy"' EXIT
fi
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
