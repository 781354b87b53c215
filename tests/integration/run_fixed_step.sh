#!/usr/bin/env bash
# The fixed-step fixture game (tests/integration/fixed_step) run five times by `quon run
# --frames`, two of them while busy loops load four cores: each run must log the same
# launch frame and the same update for every asynchronous answer, and its 45-frame
# recording at 30 fps must hold 1.5 s of samples (75 AMR frames of 20 ms: 2406 bytes).
# Nothing here is timed: only frame numbers are compared.
set -euo pipefail
quon="$1"
root="$2"  # the repository
game_src="$root/tests/integration/fixed_step"
work="$(mktemp -d)"
hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
  hogs=()
}
trap 'stop_hogs; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
fail() {
  echo "run_fixed_step: $*" >&2
  exit 1
}

# The game: the demo's first version (content, launch screens, package files), these
# scripts instead of the demo's, development mode (no update server).
bash "$root/scripts/demo.sh" prepare "$quon" "$work/demo" >/dev/null
game="$work/game"
mkdir -p "$game"
cp "$game_src/app.json" "$game/"
cp -r "$root/examples/demo/builtin" "$game/builtin"
cp -r "$work/demo/v1" "$game/package"
"$quon" yfs pack "$game_src/scripts" "$game/package/Android/Script/data.yfs"
: >"$game/package/develop"

# What must not differ between runs: the launch frame and the fixture's own lines.
record() {
  grep -E "quon: the launch completed at frame|fixed step:" "$1" | sed 's/^\[[A-Za-z]*\] //'
}
for run in 1 2 3 4 5; do
  if [ "$run" -ge 4 ]; then
    for _ in $(seq "$(($(nproc) < 4 ? $(nproc) : 4))"); do
      (while :; do :; done) &
      hogs+=($!)
    done
  fi
  # A fresh data folder each time: the same contents at every start.
  "$quon" run "$game" --data "$work/data$run" --frames 120 --log-level log >"$work/run$run.log" 2>&1 ||
    { tail -n 30 "$work/run$run.log" >&2; fail "run $run failed"; }
  stop_hogs
  record "$work/run$run.log" >"$work/record$run.txt"
done

first="$work/record1.txt"
cat "$first"
grep -q "quon: the launch completed at frame" "$first" || fail "no launch frame logged"
for what in "UI/Login.prefab loaded (error 0, object)" "UI/UIDemoRow.prefab loaded (error 0, object)" \
  "file written true" "file read 5000 bytes" "digest of 16 bytes" "record start 0" "record end 0" \
  "record saved true, 2406 bytes"; do
  grep -qF "fixed step: $what at update" "$first" || fail "no line \"$what\""
done
for run in 2 3 4 5; do
  diff -u "$first" "$work/record$run.txt" >&2 || fail "run $run differs from run 1"
done
echo "run_fixed_step: ok"
