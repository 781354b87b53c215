#!/usr/bin/env bash
# The demo's reduced build as `make demo` runs it (scripts/demo.sh mini): a package with
# the "mini" marker and only the bundles the launch opens; the rest is served by
# `quon serve content` under the content root. The launch must check the content list,
# reach the scripts, answer their loads of bundles that are not shipped once they arrived
# (the screen then takes its art from them), fill the rest by the idle download, then
# quit cleanly in the release order.
set -euo pipefail
quon="$1"
demo="$2"
seconds="${3:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/data"

fail() {
  echo "run_demo_mini: $*" >&2
  exit 1
}

script="$demo/../../scripts/demo.sh"
bash "$script" prepare "$quon" "$work/demo" >"$work/prepare.out" 2>&1 || { cat "$work/prepare.out"; fail "prepare failed"; }
bash "$script" mini "$quon" "$work/demo" "$data" "$seconds" --log-level log --until "demo: idle download complete" \
  >"$work/demo.out" 2>&1 || { cat "$work/demo.out"; fail "scripts/demo.sh mini failed"; }
cat "$work/demo.out"
log="$work/demo/run-mini.log"
server="$work/demo/server.log"

grep -q "stopped after [0-9]* frames" "$log" || fail "no clean stop"
! grep -q "Init AssetBundleUpdateMgr Faild" "$log" || fail "the content-list update failed"
grep -q "demo: content version 1, " "$log" || fail "the scripts did not run"
grep -q "demo: UI/Login.prefab loaded on demand: true (None)" "$log" || fail "the on-demand load was not answered with the object"
# The screen's art (common.bundle) arrived on demand and was put on the screen.
grep -q "demo: UI/Atlas/demo.spriteatlas loaded on demand: true" "$log" || fail "the atlas did not arrive on demand"
grep -q "demo: on-demand art applied" "$log" || fail "the screen did not take its art"
! grep -q "skin: " "$log" || fail "a sprite was missing when the art was applied"
grep -q "demo: idle download complete, content progress 1" "$log" || fail "the idle download did not finish"
got=($(grep -o 'quon: [A-Za-z]*\.[A-Za-z]*' "$log" | sed 's/quon: //' | sed -n '/AnimManager.Release/,$p' | head -4))
[ "${got[*]}" == "AnimManager.Release LuaCleaner.Clean AssetBundleUpdateMgr.Release ResHelper.Release" ] ||
  fail "release order: ${got[*]}"

# Every bundle the package lacks came from the server, verified, into the update tree;
# the shipped ones were not fetched.
for name in common.bundle ui.bundle text.bundle; do
  grep -q "GET /android/res/AssetBundle/${name}_[0-9A-F]* 200" "$server" || fail "$name not fetched"
  cmp -s "$data/Android/AssetBundle/$name" "$work/demo/mini/Android/AssetBundle/$name" || fail "$name not stored"
  [ ! -e "$data/Android/AssetBundle/$name.tmp" ] || fail "$name.tmp left behind"
done
for name in bundleinfo.bundle resourceinfo.bundle shader.bundle font.bundle; do
  ! grep -q "AssetBundle/${name}_" "$server" || fail "$name is shipped but was fetched"
done
echo "run_demo_mini: ok"
