#!/usr/bin/env bash
# The voice fixture game run by `quon run --until`: the demo's package with the fixture's
# scripts (tests/integration/voice), a WAV microphone named in app.json, the launch
# update against `quon serve content`. The game records 3 s, saves AMR and MP3, plays
# the AMR back through a pooled player and must see its end; the files must be in the
# data folder and the mix written with --audio-out.
set -euo pipefail
quon="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "run_voice: $*" >&2
  [ -f "$work/run.log" ] && cat "$work/run.log" >&2
  exit 1
}

bash "$here/../../scripts/demo.sh" prepare "$quon" "$work/demo" >/dev/null
game="$work/demo/game"
"$quon" yfs pack "$here/voice" "$game/package/Android/Script/data.yfs"
# The served configuration stays at the shipped version: no patch replaces the fixture.
sed -i 's/"version": *[0-9]*/"version": 1/' "$work/demo/template/served/android/1.0/update.json"

# The microphone: 4 s of 16-bit noise at 16 kHz, a WAV file made here.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
bytes=$((16000 * 2 * 4))
{
  printf "RIFF$(le32 $((36 + bytes)))WAVEfmt $(le32 16)\\x01\\x00\\x01\\x00$(le32 16000)$(le32 32000)\\x02\\x00\\x10\\x00data$(le32 $bytes)"
  head -c "$bytes" /dev/urandom
} >"$game/mic.wav"
sed -i '0,/{/s//{\n  "microphone": "wav:mic.wav",/' "$game/app.json"

mkdir -p "$work/demo/served"
"$quon" serve content "$work/demo/served" >"$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n '1s/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "the content server did not start"
bash "$here/../../scripts/demo.sh" render "$work/demo" "$port"

data="$work/data"
"$quon" run "$game" --data "$data" --seconds 60 --log-level log --until "voice: playback end" \
  --audio-out "$work/mix.wav" >"$work/run.log" 2>&1 || fail "quon run failed"

grep -q "voice: start record 0" "$work/run.log" || fail "the recording did not start"
grep -q "voice: end record 0" "$work/run.log" || fail "the recording did not end cleanly"
grep -q "voice: saved amr true $data/Audio/Record/" "$work/run.log" || fail "no AMR file saved"
grep -q "voice: saved mp3 true $data/Audio/Record/" "$work/run.log" || fail "no MP3 file saved"
# The recording lasts from its start to the first frame at or past 3 s: longer when
# frames are slow, never much shorter.
grep -Eq "voice: playback start (2\.9[0-9]|[34]\.[0-9]+) s" "$work/run.log" || fail "the playback did not start with about 3 s"
grep -Eq "voice: playback end at (2\.9[0-9]|[34]\.[0-9]+) s" "$work/run.log" || fail "no end of playback"
grep -q "stopped after [0-9]* frames" "$work/run.log" || fail "no clean stop"
amr="$(sed -n 's/.*voice: saved amr true //p' "$work/run.log")"
mp3="$(sed -n 's/.*voice: saved mp3 true //p' "$work/run.log")"
[ "$(head -c 6 "$amr")" == "#!AMR" ] || fail "$amr is not an AMR file"
[ "$(stat -c %s "$mp3")" -gt 10000 ] || fail "$mp3 is too short for 3 s"
[ "$(stat -c %s "$work/mix.wav")" -gt 44 ] || fail "the mix file is empty"
grep "voice:" "$work/run.log"
echo "run_voice: ok"
