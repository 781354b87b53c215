#!/usr/bin/env bash
# Boots the demo through `quon run` for a fixed number of frames and checks that it
# quits cleanly with the release order.
set -euo pipefail
quon="$1"
demo="$2"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
out="$("$quon" run "$demo" --data "$data" --frames 30 --log-level log 2>&1)"
echo "$out"
expected=(AnimManager.Release LuaCleaner.Clean AssetBundleUpdateMgr.Release ResHelper.Release NetworkMgr.Release
  AudioMgr.Release UIMgr.Release ThreadMgr.Release ResourceMgr.Release CoroutineMgr.Release NativeApi.Unload
  LogHandler.Release LuaEnv.Dispose)
got=($(grep -o 'quon: [A-Za-z]*\.[A-Za-z]*' <<<"$out" | sed 's/quon: //' | sed -n '/AnimManager.Release/,$p'))
if [ "${got[*]}" != "${expected[*]}" ]; then
  echo "release order: ${got[*]}" >&2
  exit 1
fi
grep -q "stopped after 30 frames" <<<"$out"
[ -d "$data/Log" ]
