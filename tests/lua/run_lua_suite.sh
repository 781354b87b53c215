#!/usr/bin/env bash
# The Lua test game (tests/lua/game) run headless by `quon run --until "luatest: done"`.
#
#   run_lua_suite.sh QUON REPO full [SETTINGS]
#       every bundle shipped, development mode: files, resources, languages, HUD and the
#       click-through (tapped by tests/lua/game/input.txt)
#   run_lua_suite.sh QUON REPO selfcheck [SETTINGS]
#       the runner's own check: tests that fail on purpose, and what it reports
#   run_lua_suite.sh QUON REPO reduced [SETTINGS]
#       a reduced build against `quon serve content`: loads of bundles that are not
#       shipped, and event reports to a local server (eventlog_server.py) that checks them
#
# SETTINGS is the build's settings file (default config/settings.json). The content is
# the demo's bundles and the suite's own (tests/lua/game/content), built here by
# `quon bundle build`. The suite passes when the game logs
# "luatest: result: N passed, 0 failed" and the run ends cleanly.
set -euo pipefail
quon="$1"
root="$2"
build="$3"
settings="${4:-$2/config/settings.json}"  # the build's settings file
game_src="$root/tests/lua/game"
demo="$root/examples/demo"
work="$(mktemp -d)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "run_lua_suite ($build): $*" >&2
  [ -f "$work/run.log" ] && tail -n 60 "$work/run.log" >&2
  exit 1
}

# The content, with a 16x8 picture for the atlas written by code (binary PPM).
content="$work/content"
mkdir -p "$content"
cp -r "$demo/content/." "$content/"
cp -r "$game_src/content/." "$content/"
{
  printf 'P6\n16 8\n255\n'
  head -c $((16 * 8 * 3)) /dev/zero | tr '\0' '\200'
} >"$content/luatest.bundle/assets/resources/LuaTest/icons.ppm"

# The package of a full build: every bundle, the scripts, the update configuration.
tree="$work/tree"
mkdir -p "$tree/Android/Update" "$tree/Android/Script"
"$quon" bundle build "$content" "$tree/Android/AssetBundle" --list "$tree/Android/Update/original.list" >/dev/null
"$quon" yfs pack "$game_src/scripts" "$tree/Android/Script/data.yfs"
cp "$demo/package/Android/Update/update.json" "$tree/Android/Update/update.json"
# The launch background: a KTX file of one 64x32 ETC1 image.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
{
  printf "\xabKTX 11\xbb\r\n\x1a\n$(le32 0x04030201)$(le32 0)$(le32 1)$(le32 0)$(le32 0x8D64)$(le32 0x1907)"
  printf "$(le32 64)$(le32 32)$(le32 0)$(le32 0)$(le32 1)$(le32 1)$(le32 0)$(le32 1024)"
  head -c 1024 /dev/zero
} >"$tree/Android/loadingbg.ktx"

game="$work/game"
data="$work/data"
mkdir -p "$game" "$data"
cp -r "$demo/builtin" "$game/builtin"
write_app() { # MODULES [MORE-META-DATA]
  cat >"$game/app.json" <<JSON
{
  "identifier": "com.quon.luatest",
  "versionName": "1.0.0",
  "metaData": {"LUATEST_MODULES": "$1"${2:+, $2}},
  "screen": {"width": 1280, "height": 720, "orientation": "landscape", "referenceWidth": 1280, "referenceHeight": 720},
  "frameRate": {"vSyncCount": 0, "targetFrameRate": 60}
}
JSON
}

# Waits for a server to write its first line "listening on http://127.0.0.1:PORT...";
# prints the port.
server_port() { # LOG PID
  local i port
  for i in $(seq 200); do
    port="$(sed -n '1s/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$1")"
    [ -n "$port" ] && { echo "$port"; return; }
    kill -0 "$2" 2>/dev/null || break
    sleep 0.05
  done
  cat "$1" >&2
  fail "a server did not start"
}

run_args=()
case "$build" in
  full)
    cp -r "$tree" "$game/package"
    : >"$game/package/develop"
    write_app "tests.files,tests.resource,tests.language,tests.hud,tests.click,tests.arguments,tests.physics"
    run_args+=(--input "$game_src/input.txt")
    ;;
  selfcheck)
    cp -r "$tree" "$game/package"
    : >"$game/package/develop"
    write_app "tests.selfcheck"
    ;;
  reduced)
    # The package ships only what the launch opens; every bundle is served under the
    # content root by its list path and digest.
    # Two bundles are not served at first: the scripts publish them (copy them from
    # luatest/staged/ into the served tree, both in the data folder) when they want
    # them, so the background download cannot have fetched them before.
    shipped="bundleinfo.bundle resourceinfo.bundle shader.bundle font.bundle"
    served="$data/luatest/served"
    res="$served/android/res"
    mkdir -p "$res/AssetBundle" "$data/luatest/staged" "$game/package/Android/AssetBundle" \
      "$game/package/Android/Update" "$game/package/Android/Script"
    cp "$tree/Android/Update/original.list" "$res/all.list"
    staged=""
    while IFS=, read -r name digest rest; do
      case "$name" in
        AssetBundle/luatest_extra.bundle | AssetBundle/luatest_tag.bundle)
          staged="$staged${staged:+,}${name#AssetBundle/}_$digest"
          cp "$tree/Android/$name" "$data/luatest/staged/${name#AssetBundle/}_$digest"
          ;;
        *) cp "$tree/Android/$name" "$res/${name}_$digest" ;;
      esac
    done < <(tr -d '\r' <"$res/all.list")
    cp "$tree/Android/Script/data.yfs" "$game/package/Android/Script/"
    cp "$tree/Android/loadingbg.ktx" "$game/package/Android/"
    : >"$game/package/Android/Update/original.list"
    for name in $shipped; do
      cp "$tree/Android/AssetBundle/$name" "$game/package/Android/AssetBundle/"
      grep -a "^AssetBundle/$name," "$res/all.list" >>"$game/package/Android/Update/original.list"
    done
    echo 1 >"$game/package/mini"
    write_app "tests.fetch,tests.eventlog" "\"LUATEST_STAGED\": \"$staged\""

    "$quon" serve content "$served" >"$work/content-server.log" 2>&1 &
    pids+=($!)
    port="$(server_port "$work/content-server.log" "$!")"
    base="http://127.0.0.1:$port"
    mkdir -p "$served/android/1.0_mini"
    sed -e "s|127\.0\.0\.1:8080|127.0.0.1:$port|g" -e 's|"urlresroot": *"[^"]*"|"urlresroot": "'"$base"'/$OS/res"|' \
      -e 's|"urlassetinfo": *{}|"urlassetinfo": {"1.0_mini": "'"$base"'/$OS/res/all.list"}|' \
      "$tree/Android/Update/update.json" >"$served/android/1.0_mini/update.json"
    cp "$served/android/1.0_mini/update.json" "$game/package/Android/Update/update.json"

    # The event-log server checks each report's form body and token and writes what it
    # found where the game's scripts read it (the data folder).
    secret="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["strings"]["EVENT_LOG_SECRET"])' \
      "$settings")"
    python3 "$root/tests/lua/eventlog_server.py" "$settings" "$data/luatest/eventlog" >"$work/eventlog-server.log" 2>&1 &
    pids+=($!)
    eport="$(server_port "$work/eventlog-server.log" "$!")"
    run_args+=(--event-log-server "http://127.0.0.1:$eport")
    ;;
  *) fail "unknown build $build (full, selfcheck or reduced)" ;;
esac

status=0
# The run's preferences and internal storage stay in the work folder too, apart from
# the other build's run.
XDG_DATA_HOME="$work/xdg" "$quon" run "$game" --data "$data" --seconds 120 --until "luatest: done" "${run_args[@]}" >"$work/run.log" 2>&1 ||
  status=$?
grep "luatest: " "$work/run.log" || true
if [ "$build" == "selfcheck" ]; then
  # The runner reports each kind of failure with its place and goes on.
  [ "$status" -eq 0 ] || fail "quon run ended with status $status"
  expected=(
    "luatest: ok tests.selfcheck.a_passing_wait"
    "luatest: FAIL tests.selfcheck.a_value_differs: tests/selfcheck.lua:17: sum: expected 3, got 2"
    "luatest: FAIL tests.selfcheck.an_answer_never_comes: timed out waiting for an answer that never comes"
    "luatest: FAIL tests.selfcheck.an_error_is_raised: tests/selfcheck.lua:22: attempt to index a nil value (local 'missing')"
    "luatest: ok tests.selfcheck.the_next_test_runs_after_a_time_out"
    "luatest: result: 2 passed, 3 failed"
    "luatest: done"
  )
  got="$(grep -o 'luatest: \(ok\|FAIL\|result\|done\).*' "$work/run.log")"
  [ "$got" == "$(printf '%s\n' "${expected[@]}")" ] || fail "the runner reported: $got"
  echo "run_lua_suite (selfcheck): passed"
  exit 0
fi
[ "$status" -eq 0 ] || fail "quon run ended with status $status"
grep -q "luatest: result: [1-9][0-9]* passed, 0 failed" "$work/run.log" || fail "the suite failed"
grep -q "stopped after [0-9]* frames" "$work/run.log" || fail "no clean stop"

if [ "$build" == "reduced" ]; then
  ! grep -q "$secret" "$work/run.log" || fail "the event-log secret appeared in the log"
  for name in ui.bundle common.bundle luatest.bundle luatest_extra.bundle luatest_tag.bundle; do
    grep -q "GET /android/res/AssetBundle/${name}_[0-9A-F]* 200" "$work/content-server.log" || fail "$name not fetched"
  done
fi
echo "run_lua_suite ($build): passed"
