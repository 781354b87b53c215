#!/usr/bin/env bash
# The retry dialog of a failed patch download: the server fails the first request for
# patch 2, the client shows "下载失败" with "重试" and "退出" side by side, and the input
# script examples/demo/input/retry.txt taps "重试". The download must be asked for again
# and the launch must go on to version 3 (a tap on "退出" would quit the client instead).
set -euo pipefail
quon="$1"
demo="$2"
seconds="${3:-120}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "run_demo_retry: $*" >&2
  exit 1
}

DEMO_SERVER_ARGS="--fault /android/1.0/patch_2.zip=status:500,times:1" \
  bash "$demo/../../scripts/demo.sh" all "$quon" "$work/demo" "$work/data" "$seconds" --log-level log \
  --input "$demo/input/retry.txt" --until "demo: content version 3" >"$work/demo.out" 2>&1 ||
  { cat "$work/demo.out"; fail "scripts/demo.sh failed"; }

run1="$work/demo/run1.log"
grep -q "无法获取补丁数据" "$run1" || fail "run1: the first download of patch 2 did not fail"
[ "$(grep -c "DownloadPatchPkg---.*/android/1.0/patch_2.zip---" "$run1")" -eq 2 ] ||
  fail "run1: patch 2 was not asked for again after the tap on 重试"
grep -q "GET /android/1.0/patch_2.zip 200" "$work/demo/server.log" || fail "the retried download was not served"
grep -q "demo: content version 3, " "$run1" || fail "run1: the launch did not reach version 3 after the retry"
echo "run_demo_retry: the retry dialog's 重试 retried the download"
