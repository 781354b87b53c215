#!/usr/bin/env bash
# The demo's tour driven headless: the demo is built, updated to version 3 and launched
# twice as `make demo` does it (a content server and a game server), each launch with
# `--input examples/demo/input/tour.txt --until "uidemo: done"`. Every screen's Lua
# callbacks must have logged, in order, what the tour tapped, typed, recorded and played,
# and each screen must have left its picture in frames/.
set -euo pipefail
quon="$1"
demo="$2"
seconds="${3:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "run_demo_tour: $*" >&2
  exit 1
}

bash "$demo/../../scripts/demo.sh" all "$quon" "$work/demo" "$work/data" "$seconds" --log-level log \
  --input "$demo/input/tour.txt" --until "uidemo: done" >"$work/demo.out" 2>&1 ||
  { cat "$work/demo.out"; fail "scripts/demo.sh failed"; }

# Patterns (grep -E) of the lines each launch must log in this order.
expected=(
  "login: shown"
  "login: account [0-9a-f]{10}$"
  "login: edit box shown"
  "login: name '星河旅人'"
  "login: enter the lobby as 星河旅人"
  "uidemo: shown"
  "uidemo: tapped row 0"
  "uidemo: scrolled by 300, rows 6-15"
  "uidemo: tapped row 10"
  "uidemo: tab 2 on"
  "uidemo: tab 0 on"
  "uidemo: typing 'Quon playerr'"
  "uidemo: typing 'Quon player'"
  "uidemo: typed 'Quon player'"
  "chat: shown"
  "chat: recording"
  "chat: saved [0-9_]+ \(([2-9]|1[0-9])\.[0-9] s, peak level 0\.[1-9]"
  "chat: playback start [1-9]"
  "chat: playback end"
  "hero: shown"
  "hero: playing"
  "hero: cross-fade to run"
  "hero: event 2 run"
  "hero: event 3 run"
  "hero: cross-fade to wave"
  "hero: event 4 wave"
  "hero: event 5 wave"
  "net: shown"
  "net: connected to 127\.0\.0\.1:[0-9]+"
  "net: answer rtt [0-9]+ ms"
  "uidemo: ok pointer 4 at 1470,390"
  "uidemo: ok pointer 8 at 1470,390"
  "uidemo: ok clicked \(1\), list rows 10-19, 11 row objects"
  "uidemo: done"
)
for log in "$work/demo/run1.log" "$work/demo/run2.log"; do
  got="$(grep -oE '(login|uidemo|chat|hero|net): .*' "$log" | grep -v 'uidemo: hud tag' || true)"
  i=0
  while IFS= read -r line; do
    [ "$i" -lt "${#expected[@]}" ] || break
    grep -qE "^${expected[$i]}" <<<"$line" && i=$((i + 1))
  done <<<"$got"
  [ "$i" -eq "${#expected[@]}" ] || { echo "$got"; fail "$(basename "$log"): missing '${expected[$i]}'"; }
  # The HUD tag followed the ship across the screen.
  [ "$(grep -c 'uidemo: hud tag at x' "$log")" -ge 2 ] || fail "$(basename "$log"): the HUD tag did not move"
  ! grep -q "找不到资源\|skin: " "$log" || fail "$(basename "$log"): a template or sprite was not found"
done
# The saved voice message is an AMR file.
amr="$(ls "$work/data/Audio/Record/"* | head -n 1)"
[ "$(head -c 6 "$amr")" == "#!AMR" ] || fail "$amr is not an AMR file"
# One picture per screen: the launch screen and those the scripts captured once drawn.
for shot in loading login lobby chat hero net; do
  [ "$(head -c 8 "$work/demo/frames/$shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ] ||
    fail "no PNG of the $shot screen in frames/"
done
echo "run_demo_tour: both launches toured every screen"
