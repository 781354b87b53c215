#!/usr/bin/env bash
# Builds the demo's content into a copy of the demo, boots it through `quon run` for two
# paced seconds (worker reads take real time, so a frame count alone would race them) and checks that the launch reached Completed and that it
# quits cleanly with the release order.
set -euo pipefail
quon="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/demo"
rm -rf "$work/demo/package/Android/AssetBundle"
"$quon" bundle build "$work/demo/content" "$work/demo/package/Android/AssetBundle"
data="$work/data"
out="$("$quon" run "$work/demo" --data "$data" --seconds 2 --log-level log 2>&1)"
echo "$out"
expected=(AnimManager.Release LuaCleaner.Clean AssetBundleUpdateMgr.Release ResHelper.Release NetworkMgr.Release
  AudioMgr.Release UIMgr.Release ThreadMgr.Release ResourceMgr.Release CoroutineMgr.Release NativeApi.Unload
  LogHandler.Release LuaEnv.Dispose)
got=($(grep -o 'quon: [A-Za-z]*\.[A-Za-z]*' <<<"$out" | sed 's/quon: //' | sed -n '/AnimManager.Release/,$p'))
if [ "${got[*]}" != "${expected[*]}" ]; then
  echo "release order: ${got[*]}" >&2
  exit 1
fi
grep -q "stopped after [0-9]* frames" <<<"$out"
grep -q "OnInitCallback Completed" <<<"$out"
if grep -q "找不到资源" <<<"$out"; then
  echo "black border not loaded" >&2
  exit 1
fi
[ -d "$data/Log" ]
[ -f "$data/Android/Update/update.json" ]
