#!/usr/bin/env bash
# The fixture model of tests/animation/fixture played from Lua under `quon run`: its
# clips are built into a bundle by `quon bundle build` and loaded through AnimManager;
# the script plays, cross-fades, queues a play and hears the events (see main.lua).
set -euo pipefail
quon="$1"
fixture="$2"
builtin="$3"  # the launch screens' built-in resources (the demo's)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
game="$work/game"
mkdir -p "$game/package/Android/Update" "$game/package/Android/Script"
cp -r "$builtin" "$game/builtin"
cp "$fixture/app.json" "$game/"
touch "$game/package/develop"
printf '{"product": "animtest", "version": 1, "appversion": "1.0.0"}\n' >"$game/package/Android/Update/update.json"
"$quon" bundle build "$fixture/content" "$game/package/Android/AssetBundle" >/dev/null
"$quon" yfs pack "$fixture/scripts" "$game/package/Android/Script/data.yfs" >/dev/null

status=0
"$quon" run "$game" --data "$work/data" --frames 900 --until "anim: done" >"$work/run.log" 2>&1 || status=$?
fail() {
  cat "$work/run.log"
  echo "anim_model_run: $*" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "quon run exited with $status"
expected=(
  "anim: clip idle length 1.0 looping true"
  "anim: not a clip nil"
  "anim: model true default idle"
  "anim: forceLength wave 0.60000002384186 run 0.0"
  "anim: preload done, idle true run true"
  "anim: graph playing"
  "anim: event idle, cross-fade to run"
  "anim: event run, play wave (loaded false)"
  "anim: event wave at its forceLength, loaded true"
  "anim: done"
)
got="$(grep -o 'anim: .*' "$work/run.log" || true)"
at=0
for line in "${expected[@]}"; do
  n="$(printf '%s\n' "$got" | tail -n +$((at + 1)) | grep -n -F -x -m1 "$line" | cut -d: -f1 || true)"
  [ -n "$n" ] || fail "missing, or out of order: \"$line\""
  at=$((at + n))
done
# The fixture ships no launch background; any other error is the test's business.
! grep "\[Error\]\|\[Exception\]" "$work/run.log" | grep -v "loading background not found" || fail "errors were logged"
echo "anim_model_run: passed"
