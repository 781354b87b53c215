#!/usr/bin/env bash
# The demo's update run as `make demo` does it (scripts/demo.sh): content versions 1-3,
# two patches served by `quon serve content`, the client shipped with version 1 launched
# twice on one data folder. The first launch must install both patches, reload and run
# version 3's scripts; the second must start on version 3 without downloading. Each
# launch is paced in real time (downloads and worker reads take real time, so a frame
# count alone would race them) until the scripts have shown their version, at most for
# some seconds, and must quit cleanly in the release order.
set -euo pipefail
quon="$1"
demo="$2"
seconds="${3:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/data"

fail() {
  echo "run_demo: $*" >&2
  exit 1
}

bash "$demo/../../scripts/demo.sh" all "$quon" "$work/demo" "$data" "$seconds" --log-level log --until "demo: content version" >"$work/demo.out" 2>&1 ||
  { cat "$work/demo.out"; fail "scripts/demo.sh failed"; }
cat "$work/demo.out"
run1="$work/demo/run1.log"
run2="$work/demo/run2.log"
server="$work/demo/server.log"

expected=(AnimManager.Release LuaCleaner.Clean AssetBundleUpdateMgr.Release ResHelper.Release NetworkMgr.Release
  AudioMgr.Release UIMgr.Release ThreadMgr.Release ResourceMgr.Release CoroutineMgr.Release NativeApi.Unload
  LogHandler.Release LuaEnv.Dispose)
for log in "$run1" "$run2"; do
  got=($(grep -o 'quon: [A-Za-z]*\.[A-Za-z]*' "$log" | sed 's/quon: //' | sed -n '/AnimManager.Release/,$p'))
  [ "${got[*]}" == "${expected[*]}" ] || fail "release order in $(basename "$log"): ${got[*]}"
  grep -q "stopped after [0-9]* frames" "$log" || fail "$(basename "$log"): no clean stop"
  grep -q "OnInitCallback Completed" "$log" || fail "$(basename "$log"): the resource initialisation did not complete"
  ! grep -q "找不到资源" "$log" || fail "$(basename "$log"): black border not loaded"
done

# First launch: version 1 -> 3 through both patches, then the patched scripts.
grep -q "CheckPkgUdate----3 1" "$run1" || fail "run1: the remote version 3 was not compared with the local 1"
for v in 2 3; do
  grep -q "DownloadPatchPkg---.*/patch/v${v}_[0-9]*_patch_$v.zip------http://127.0.0.1:[0-9]*/android/1.0/patch_$v.zip---" "$run1" ||
    fail "run1: patch $v not downloaded"
done
grep -q "安装完成------0" "$run1" && grep -q "安装完成------1" "$run1" || fail "run1: a patch was not installed"
grep -q "补丁安装完成" "$run1" || fail "run1: no 补丁安装完成"
grep -q "demo: content version 3, " "$run1" || fail "run1: the version-3 scripts did not run"
! grep -q "demo: content version 1, " "$run1" || fail "run1: the shipped scripts ran"
# Patch 3 changed a language text: the update tree holds version 3's bundle.
cmp -s "$data/Android/AssetBundle/text.bundle" "$work/demo/v3/Android/AssetBundle/text.bundle" ||
  fail "the update tree does not hold version 3's text.bundle"
grep -q '"version": 3' "$data/Android/Update/update.json" || fail "the local configuration does not record version 3"
[ ! -e "$data/patch" ] && [ ! -e "$data/patchextra" ] || fail "download or unpack folder left behind"

# Second launch: already current; nothing downloaded, the merged scripts run again.
grep -q "CheckPkgUdate----3 3" "$run2" || fail "run2: not on version 3"
! grep -q "补丁下载\|DownloadPatchPkg\|补丁安装完成" "$run2" || fail "run2: updated again"
grep -q "demo: content version 3, " "$run2" || fail "run2: the version-3 scripts did not run"
[ "$(grep -c 'GET /android/1.0/patch_[0-9]*.zip' "$server")" -eq 2 ] || fail "patches fetched other than once each"
# The application-information query was asked (appversionforce 1.0.1 is above 1.0.0).
grep -q "GET /appinfo 200" "$server" || fail "no application-information query"
[ -d "$data/Log" ] || fail "no log folder"
echo "run_demo: update run passed"
