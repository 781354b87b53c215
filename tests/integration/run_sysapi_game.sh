#!/usr/bin/env bash
# The system script API fixture game (tests/integration/sysapi_game) run by `quon run
# --until`: device, network and memory facts, files, a QR code read back by an
# independent decoder (zbarimg, skipped when missing), a circular thumbnail, the
# photo album, a screenshot, clipboard and permissions, the edit box typed into by the
# host's simulated user, and login -> pay -> push plus store billing through the fake
# SDK, some answers scripted to come late from threads of their own.
set -euo pipefail
quon="$1"
root="$2"  # the repository
game_src="$root/tests/integration/sysapi_game"
demo="$root/examples/demo"
work="$(mktemp -d)"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
game="$work/game"
data="$work/data"
fail() {
  echo "run_sysapi_game: $*" >&2
  [ -f "$work/run.log" ] && tail -n 40 "$work/run.log" >&2
  exit 1
}

# The game: the demo's first version as `make demo` builds it (content, launch screens,
# package files), these scripts instead of the demo's, development mode (no update
# server), and a host configuration.
bash "$root/scripts/demo.sh" prepare "$quon" "$work/demo" >/dev/null
mkdir -p "$game" "$work/pick"
cp "$game_src/app.json" "$game/"
cp -r "$demo/builtin" "$game/builtin"
cp -r "$work/demo/v1" "$game/package"
"$quon" yfs pack "$game_src/scripts" "$game/package/Android/Script/data.yfs"
: >"$game/package/develop"
# A picture for the image picker, written by code.
python3 - "$work/pick/pick.png" <<'PY'
import struct, sys, zlib
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
w = h = 8
rows = b"".join(b"\0" + b"".join(bytes((x * 32, y * 32, 128)) for x in range(w)) for y in range(h))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
cat >"$work/host.json" <<JSON
{
  "permissions": {"android.permission.CAMERA": false},
  "pickFolder": "$work/pick",
  "batteryLevel": 77,
  "editUser": {"text": "quon", "submit": true},
  "sdk": {
    "QuickSDK_Pay": {"delayMs": 20, "thread": "worker"},
    "PushSDK_BindAccount": {"delayMs": 10, "thread": "worker"},
    "PlaySDK_LaunchBillingFlow": {"delayMs": 5}
  }
}
JSON

"$quon" run "$game" --data "$data" --host "$work/host.json" --seconds 90 --until "sysapi game: result:" \
  >"$work/run.log" 2>&1 || fail "quon run failed"

grep -q "sysapi game: result: all flows done" "$work/run.log" || fail "the game did not finish its flows"
! grep -q "off the main thread" "$work/run.log" || fail "a callback reached Lua off the main thread"
grep -q "stopped after [0-9]* frames" "$work/run.log" || fail "no clean stop"
grep -q "androidplugin: OpenUrl https://example.com/quon (not opened on this host)" "$work/run.log" ||
  fail "the URL request was not logged through the native log line"
! grep -q "ScreenCapture: no renderer is attached" "$work/run.log" || fail "the screenshot was not drawn by the renderer"
! grep -q "^\[Error\]" "$work/run.log" || fail "errors were logged"

# PNG width, height and colour type from the IHDR chunk.
png_header() { od -An -tu1 -j16 -N10 "$1" | awk '{ printf "%d %d %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8, $10 }'; }
[ "$(png_header "$data/Thumb/round.png")" == "64 64 6" ] || fail "thumbnail is $(png_header "$data/Thumb/round.png"), not 64x64 RGBA"
[ "$(png_header "$data/Shots/screen.png" | cut -d' ' -f1,2)" == "1280 720" ] || fail "the screenshot is not 1280x720"
cmp -s "$data/Thumb/round.png" "$data/DCIM/round.png" || fail "the photo album copy differs"

if command -v zbarimg >/dev/null; then
  decoded="$(zbarimg --raw -q "$data/QR/code.png" 2>/dev/null)" || fail "zbarimg could not read the QR code"
  [ "$decoded" == "quon sysapi 二维码" ] || fail "the QR code reads back as '$decoded'"
else
  echo "run_sysapi_game: zbarimg not installed (zbar-tools); QR read-back skipped"
fi
grep "sysapi game:" "$work/run.log"
echo "run_sysapi_game: passed"
