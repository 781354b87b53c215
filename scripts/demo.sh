#!/usr/bin/env bash
# The demo game's update run: builds content versions 1, 2 and 3 of examples/demo, the
# patches between them and the publisher's files, serves them with `quon serve content`
# on an ephemeral port and runs the client (version 1) so that it patches itself to 3.
#
#   scripts/demo.sh prepare QUON WORK          build everything below WORK (wiped first)
#   scripts/demo.sh run QUON WORK DATA SECS    serve WORK/served, start `quon serve game`,
#                                              run WORK/game twice on the data folder DATA
#                                              (wiped first): the first launch installs
#                                              both patches, the second starts without
#                                              updating
#   scripts/demo.sh all QUON WORK DATA SECS    prepare, then run (what `make demo` calls)
#   scripts/demo.sh mini QUON WORK DATA SECS   serve WORK/served and run the reduced build
#                                              WORK/game-mini once on DATA (wiped first):
#                                              bundles arrive on demand and in the background
#   scripts/demo.sh render WORK PORT           write the served files and the game's
#                                              configuration for a server on PORT (for
#                                              callers that run their own server)
#   scripts/demo.sh signed-build QUON KEY OUT  build into OUT a client whose publisher key
#                                              is the public half of the Ed25519 key KEY
#   scripts/demo.sh docs-frames WORK OUT       the screens `run` and `mini` captured
#                                              (WORK/frames), a third of their size, as
#                                              OUT/demo-SCREEN.png (docs/images/ shows them
#                                              in README)
#
# Further arguments of run and mini go to `quon run`: `make demo` gives the tour
# (--input examples/demo/input/tour.txt --until ...), which visits every screen.
#
# The game server: `run` starts `quon serve game` on an ephemeral port and names it in
# WORK/game/app.json's meta-data (GAME_SERVER); with DEMO_GAME_SERVER=none it starts
# none, and the network screen says that there is no server.
# The microphone: the launches of `run` hear WORK/voice.wav (drawn by scripts/demo_art.py)
# through --mic unless the arguments name another.
#
# Signed packages: with DEMO_SIGN_KEY=KEY (a PEM Ed25519 private key) in the environment,
# `prepare` signs every patch and the reduced build's content list with it; run the
# client of `signed-build` with the same key (`make demo DEMO_SIGN_KEY=KEY` does both).
#
# Addresses: every address of the demo names 127.0.0.1:8080 (examples/demo/package/
# Android/Update/update.json). The built files keep that placeholder port in
# WORK/template/; `run` writes them out with the live port of the server it started.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
demo="$here/../examples/demo"
PLACEHOLDER_PORT=8080
APP_KEY=1.0  # the patch-list key: the first two parts of the application version 1.0.0

usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# Copies tree $2 over tree $1 (the overlay of a version).
overlay() { [ -d "$2" ] && cp -r "$2/." "$1/" || true; }


# Builds the package tree of one version from its content and scripts folders; further
# arguments go to the content build (--sign KEY signs its content list).
build_tree() { # QUON CONTENT SCRIPTS VERSION OUT [BUNDLE_BUILD_ARGS...]
  local quon="$1" content="$2" scripts="$3" version="$4" out="$5"
  shift 5
  mkdir -p "$out/Android/Update" "$out/Android/Script"
  python3 "$here/demo_art.py" --loading "$out/Android/loadingbg.ktx"
  # The content list a build ships: every bundle with its digest and size, CR LF lines.
  "$quon" bundle build "$content" "$out/Android/AssetBundle" --list "$out/Android/Update/original.list" "$@" >/dev/null
  "$quon" yfs pack "$scripts" "$out/Android/Script/data.yfs"
  sed "s/\"version\": *[0-9]*/\"version\": $version/" "$demo/package/Android/Update/update.json" \
    >"$out/Android/Update/update.json"
}

# The reduced build of version 1: a package with a "mini" marker, the scripts of
# versions/mini and only the bundles the launch itself opens (and those in its content
# list); every bundle is served under the content root by its list path and digest.
# With DEMO_SIGN_KEY the served content list carries the publisher's signature, which
# the client of `signed-build` requires.
MINI_SHIPPED="bundleinfo.bundle resourceinfo.bundle shader.bundle font.bundle"
prepare_mini() { # QUON WORK
  local quon="$1" work="$2" base="http://127.0.0.1:$PLACEHOLDER_PORT"
  local src="$work/src/mini" tree="$work/mini" game="$work/game-mini"
  mkdir -p "$src"
  cp -r "$work/src/v1/." "$src/"
  overlay "$src/scripts" "$demo/versions/mini/scripts"
  build_tree "$quon" "$src/content" "$src/scripts" 1 "$tree" ${DEMO_SIGN_KEY:+--sign "$DEMO_SIGN_KEY"}
  local res="$work/template/served/android/res" name digest rest
  mkdir -p "$res/AssetBundle"
  cp "$tree/Android/Update/original.list" "$res/all.list"
  while IFS=, read -r name digest rest; do
    [ -n "$digest" ] || continue # the signature line
    cp "$tree/Android/$name" "$res/${name}_$digest"
  done < <(tr -d '\r' <"$res/all.list")
  mkdir -p "$game/package/Android/AssetBundle" "$game/package/Android/Update" "$game/package/Android/Script"
  cp "$demo/app.json" "$game/"
  cp -r "$demo/builtin" "$game/builtin"
  cp "$tree/Android/loadingbg.ktx" "$game/package/Android/"
  cp "$tree/Android/Script/data.yfs" "$game/package/Android/Script/"
  : >"$game/package/Android/Update/original.list"
  for name in $MINI_SHIPPED; do
    cp "$tree/Android/AssetBundle/$name" "$game/package/Android/AssetBundle/"
    grep -a "^AssetBundle/$name," "$res/all.list" >>"$game/package/Android/Update/original.list"
  done
  echo 1 >"$game/package/mini"
  # Local and remote configuration: content version 1 (no patch), the content root and
  # the content list for the reduced build's key.
  local config="$work/template/served/android/1.0_mini"
  mkdir -p "$config"
  sed -e 's|"urlresroot": *"[^"]*"|"urlresroot": "'"$base"'/$OS/res"|' \
    -e 's|"urlassetinfo": *{}|"urlassetinfo": {"1.0_mini": "'"$base"'/$OS/res/all.list"}|' \
    "$tree/Android/Update/update.json" >"$config/update.json"
  cp "$config/update.json" "$work/template/game-mini.update.json"
}

prepare() { # QUON WORK
  local quon="$1" work="$2"
  rm -rf "$work"
  mkdir -p "$work/src" "$work/template/served" "$work/served"
  local base="http://127.0.0.1:$PLACEHOLDER_PORT/android/$APP_KEY"
  local served="$work/template/served/android/$APP_KEY"
  mkdir -p "$served"

  local v prev=""
  for v in 1 2 3; do
    local src="$work/src/v$v"
    mkdir -p "$src/content" "$src/scripts"
    if [ -z "$prev" ]; then
      cp -r "$demo/content/." "$src/content/"
      cp -r "$demo/scripts/." "$src/scripts/"
      # The art (atlas, background) is drawn here rather than kept as image files.
      python3 "$here/demo_art.py" "$src/content"
    else
      cp -r "$work/src/v$prev/." "$src/"
      overlay "$src/content" "$demo/versions/$v/content"
      overlay "$src/scripts" "$demo/versions/$v/scripts"
      if [ -f "$demo/versions/$v/removed.txt" ]; then
        local name
        while IFS= read -r name; do
          [ -n "$name" ] && rm -f "$src/$name"
        done <"$demo/versions/$v/removed.txt"
      fi
    fi
    build_tree "$quon" "$src/content" "$src/scripts" "$v" "$work/v$v"
    if [ -n "$prev" ]; then
      "$quon" patch make "$work/v$prev" "$work/v$v" "$served" --version "$v" --url-base "$base" \
        --patch-list "$served/patchlist.json" --product vrdo --key "$APP_KEY" \
        ${DEMO_SIGN_KEY:+--sign "$DEMO_SIGN_KEY"} >/dev/null
    fi
    prev=$v
  done

  # The remote configuration offers version 3; "appversionforce" above the application's
  # 1.0.0 makes the client ask the application-information service, which accepts 1.0.0.
  sed -e 's/"version": *[0-9]*/"version": 3/' -e 's/"appversionforce": *"[^"]*"/"appversionforce": "1.0.1"/' \
    "$demo/package/Android/Update/update.json" >"$served/update.json"
  printf '%s\n' '{"code": 10000, "msg": "ok", "data": {"latestAppVersion": "1.0.0", "updateDesc": "", "downUrl": ""}}' \
    >"$work/template/served/appinfo"

  # What the microphone hears in the runs.
  python3 "$here/demo_art.py" --voice "$work/voice.wav"

  # The game as shipped: version 1's package.
  mkdir -p "$work/game"
  cp "$demo/app.json" "$work/game/"
  cp -r "$demo/builtin" "$work/game/builtin"
  cp -r "$work/v1" "$work/game/package"
  mkdir -p "$work/template/game"
  mv "$work/game/package/Android/Update/update.json" "$work/template/game/update.json"
  prepare_mini "$quon" "$work"
  echo "demo: versions 1-3 under $work/v{1,2,3}, patches in $served; the reduced build in $work/game-mini${DEMO_SIGN_KEY:+ (patches and content list signed with $DEMO_SIGN_KEY)}"
}

# A client built with the public half of KEY as its publisher key (a settings file of
# its own; the other settings as in config/settings.json).
signed_build() { # QUON KEY OUT
  local quon="$1" key="$2" out="$3" public
  public="$("$quon" patch key "$key")"
  mkdir -p "$out"
  sed "s/\"PATCH_PUBLIC_KEY\": *\"[^\"]*\"/\"PATCH_PUBLIC_KEY\": \"$public\"/" "$here/../config/settings.json" \
    >"$out/settings.json"
  grep -q "$public" "$out/settings.json" || { echo "demo: no PATCH_PUBLIC_KEY in config/settings.json" >&2; exit 1; }
  cmake -S "$here/.." -B "$out" -DCMAKE_BUILD_TYPE=Release -DQUON_BUILD_TESTS=OFF \
    -DQUON_SETTINGS_FILE="$out/settings.json" >/dev/null
  cmake --build "$out" -j "${JOBS:-$(nproc)}" --target quon androidplugin
  echo "demo: $out/bin/quon accepts packages signed with $key (public key $public)"
}

# Writes the templates out with the live port.
render() { # WORK PORT
  local work="$1" port="$2"
  rm -rf "$work/served"
  cp -r "$work/template/served" "$work/served"
  local f
  for f in "$work/served/android/$APP_KEY/update.json" "$work/served/android/$APP_KEY/patchlist.json" \
    "$work/served/android/${APP_KEY}_mini/update.json"; do
    sed -i "s/127\.0\.0\.1:$PLACEHOLDER_PORT/127.0.0.1:$port/g" "$f"
  done
  sed "s/127\.0\.0\.1:$PLACEHOLDER_PORT/127.0.0.1:$port/g" "$work/template/game/update.json" \
    >"$work/game/package/Android/Update/update.json"
  sed "s/127\.0\.0\.1:$PLACEHOLDER_PORT/127.0.0.1:$port/g" "$work/template/game-mini.update.json" \
    >"$work/game-mini/package/Android/Update/update.json"
}

SERVER_PID=""
GAME_SERVER_PID=""
stop_server() {
  local pid
  for pid in "$SERVER_PID" "$GAME_SERVER_PID"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  SERVER_PID=""
  GAME_SERVER_PID=""
}

# Starts `quon serve content` on WORK/served (rendered for its port); sets SERVER_PORT.
start_server() { # QUON WORK
  local quon="$1" work="$2"
  mkdir -p "$work/served"
  # DEMO_SERVER_ARGS: further options of the server (e.g. --fault RULE to fail a download).
  # shellcheck disable=SC2086
  "$quon" serve content "$work/served" ${DEMO_SERVER_ARGS:-} >"$work/server.log" 2>&1 &
  SERVER_PID=$!
  trap stop_server EXIT
  local i
  # Up to 15 s: an instrumented build on a loaded machine can take seconds to start.
  SERVER_PORT=""
  for i in $(seq 300); do
    SERVER_PORT="$(sed -n '1s/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" 2>/dev/null || true)"
    [ -n "$SERVER_PORT" ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$SERVER_PORT" ]; then
    echo "demo: the content server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  render "$work" "$SERVER_PORT"
}

# Starts `quon serve game` (TCP only) and writes its address into WORK/game/app.json
# as the meta-data GAME_SERVER; DEMO_GAME_SERVER=none leaves it out.
start_game_server() { # QUON WORK
  local quon="$1" work="$2" address="" i
  if [ "${DEMO_GAME_SERVER:-}" != "none" ]; then
    "$quon" serve game --port 0 --no-udp >"$work/game-server.log" 2>&1 &
    GAME_SERVER_PID=$!
    # Up to 15 s for its first line (a loaded machine starts a sanitizer build slowly);
    # a server that exits ends the wait at once.
    for i in $(seq 300); do
      address="$(sed -n 's/^quon serve game: tcp \(127\.0\.0\.1:[0-9]*\).*/\1/p' "$work/game-server.log" 2>/dev/null || true)"
      [ -n "$address" ] && break
      kill -0 "$GAME_SERVER_PID" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$address" ] || { echo "demo: the game server did not start:" >&2; cat "$work/game-server.log" >&2; exit 1; }
    echo "demo: game server on $address"
  fi
  if [ -n "$address" ]; then
    sed 's/"metaData": {/"metaData": {\n    "GAME_SERVER": "'"$address"'",/' "$demo/app.json" >"$work/game/app.json"
  else
    cp "$demo/app.json" "$work/game/app.json"
  fi
}

run() { # QUON WORK DATA SECS
  local quon="$1" work="$2" data="$3" seconds="$4"
  shift 4
  [ -f "$work/template/game/update.json" ] || { echo "demo: run 'prepare' first" >&2; exit 1; }
  start_server "$quon" "$work"
  echo "demo: serving $work/served on port $SERVER_PORT"
  start_game_server "$quon" "$work"
  # The microphone hears the demo's voice unless the arguments name another.
  local a mic=(--mic "wav:$(cd "$work" && pwd)/voice.wav")
  for a in "$@"; do [ "$a" != "--mic" ] || mic=(); done
  # A fresh data folder: the update shows only on a client that has not patched yet.
  rm -rf "$data"
  local n f captures
  # One picture per screen: the launch screen (frame 30 of the first launch, while it
  # downloads) and those the scripts take of their screens once drawn (frames/SCREEN.png
  # in the data folder). DEMO_CAPTURE_FRAMES="F ..." adds frames of both launches.
  rm -rf "$work/frames"
  mkdir -p "$work/frames"
  for n in 1 2; do
    echo "demo: launch $n (data folder $data)"
    captures=()
    if [ "$n" -eq 1 ]; then captures+=(--capture "30:$work/frames/loading.png"); fi
    for f in ${DEMO_CAPTURE_FRAMES:-}; do
      captures+=(--capture "$f:$work/frames/launch$n-frame$f.png")
    done
    "$quon" run "$work/game" --data "$data" --seconds "$seconds" "${captures[@]}" "${mic[@]}" "$@" 2>&1 |
      tee "$work/run$n.log"
    if [ "$n" -eq 1 ] && [ -d "$data/frames" ]; then cp "$data/frames"/*.png "$work/frames/"; fi
  done
  stop_server
  echo "demo: client logs $work/run1.log (update) and $work/run2.log (restart); log files in $data/Log;"
  echo "demo: server requests in $work/server.log; pictures of the screen in $work/frames"
  # build/demo/game alone points at this run's server port, which is gone now.
  echo "demo: run it again (a new server, a fresh data folder): bash scripts/demo.sh run $quon $work $data $seconds"
}

run_mini() { # QUON WORK DATA SECS
  local quon="$1" work="$2" data="$3" seconds="$4"
  shift 4
  [ -d "$work/game-mini" ] || { echo "demo: run 'prepare' first" >&2; exit 1; }
  start_server "$quon" "$work"
  echo "demo: serving $work/served on port $SERVER_PORT; the reduced build fetches its bundles"
  rm -rf "$data"
  "$quon" run "$work/game-mini" --data "$data" --seconds "$seconds" "$@" 2>&1 | tee "$work/run-mini.log"
  # The picture of its screen joins those of `run` (frames/ondemand.png).
  mkdir -p "$work/frames"
  if [ -d "$data/frames" ]; then cp "$data/frames"/*.png "$work/frames/"; fi
  stop_server
  echo "demo: client log $work/run-mini.log; server requests in $work/server.log"
  echo "demo: run it again: bash scripts/demo.sh mini $quon $work $data $seconds"
}

# The screens of the tour, in its order: the launch, the full build's screens, the
# reduced build's.
SCREENS="loading login lobby chat hero net ondemand"

# Small copies of the captured screens for the documentation (ffmpeg scales them).
docs_frames() { # WORK OUT
  local work="$1" out="$2" screen shot
  mkdir -p "$out"
  for screen in $SCREENS; do
    shot="$work/frames/$screen.png"
    [ -f "$shot" ] || { echo "demo: no $shot; run the demo first (make demo)" >&2; exit 1; }
    ffmpeg -loglevel error -y -i "$shot" -vf scale=iw/3:-1:flags=area "$out/demo-$screen.png"
  done
  echo "demo: $out/demo-{${SCREENS// /,}}.png"
}

[ $# -ge 1 ] || usage
case "$1" in
  prepare) [ $# -eq 3 ] || usage; prepare "$2" "$3" ;;
  run) [ $# -ge 5 ] || usage; shift; run "$@" ;;
  all) [ $# -ge 5 ] || usage; prepare "$2" "$3"; shift; run "$@" ;;
  mini) [ $# -ge 5 ] || usage; shift; run_mini "$@" ;;
  render) [ $# -eq 3 ] || usage; render "$2" "$3" ;;
  signed-build) [ $# -eq 4 ] || usage; signed_build "$2" "$3" "$4" ;;
  docs-frames) [ $# -eq 3 ] || usage; docs_frames "$2" "$3" ;;
  *) usage ;;
esac
