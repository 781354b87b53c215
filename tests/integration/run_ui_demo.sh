#!/usr/bin/env bash
# The demo's UI screen driven headless by an input script: the demo is built, updated to
# version 3 and launched twice as `make demo` does it, each launch with
# `--input examples/demo/input/uidemo.txt`, until the screen's Lua callbacks have logged
# what the script tapped, typed and scrolled. Every callback must have run in order.
set -euo pipefail
quon="$1"
demo="$2"
seconds="${3:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "run_ui_demo: $*" >&2
  exit 1
}

bash "$demo/../../scripts/demo.sh" all "$quon" "$work/demo" "$work/data" "$seconds" --log-level log \
  --input "$demo/input/uidemo.txt" --until "uidemo: done" >"$work/demo.out" 2>&1 ||
  { cat "$work/demo.out"; fail "scripts/demo.sh failed"; }

expected=(
  "uidemo: shown"
  "uidemo: tapped row 0"
  "uidemo: scrolled by 300, rows 6-15"
  "uidemo: tapped row 10"
  "uidemo: tab 2 on"
  "uidemo: tab 0 on"
  "uidemo: typing 'Quon playerr'"
  "uidemo: typing 'Quon player'"
  "uidemo: typed 'Quon player'"
  "uidemo: ok pointer 4 at 1470,390"
  "uidemo: ok pointer 8 at 1470,390"
  "uidemo: ok clicked (1), list rows 10-19, 11 row objects"
  "uidemo: done"
)
for log in "$work/demo/run1.log" "$work/demo/run2.log"; do
  got="$(grep -o 'uidemo: .*' "$log" | grep -v 'uidemo: hud tag' || true)"
  i=0
  while IFS= read -r line; do
    [ "$i" -lt "${#expected[@]}" ] || break
    [ "$line" == "${expected[$i]}" ] && i=$((i + 1))
  done <<<"$got"
  [ "$i" -eq "${#expected[@]}" ] || { echo "$got"; fail "$(basename "$log"): missing '${expected[$i]}'"; }
  # The HUD tag followed the ship across the screen.
  [ "$(grep -c 'uidemo: hud tag at x' "$log")" -ge 2 ] || fail "$(basename "$log"): the HUD tag did not move"
  ! grep -q "找不到资源" "$log" || fail "$(basename "$log"): a screen template was not found"
done
# One picture per screen: the launch screen and the lobby the scripts captured once drawn.
for shot in loading lobby; do
  [ "$(head -c 8 "$work/demo/frames/$shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ] ||
    fail "no PNG of the $shot screen in frames/"
done
echo "run_ui_demo: both launches drove the screen"
