#!/usr/bin/env bash
# Starts `quon serve game` on ephemeral ports, exchanges one echo and one push over
# TCP with bash's /dev/tcp, then stops it with SIGTERM.
set -euo pipefail
quon="$1"
dir="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
"$quon" serve game --port 0 --udp-port 0 >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q '^quon serve game: udp ' "$dir/out" && break
  sleep 0.05
done
port="$(sed -n 's/^quon serve game: tcp 127\.0\.0\.1:\([0-9]*\) (scrambling off)$/\1/p' "$dir/out")"
[ -n "$port" ] || { cat "$dir/out"; exit 1; }
grep -q '^quon serve game: udp 127\.0\.0\.1:[1-9][0-9]* ' "$dir/out"
exec 3<>"/dev/tcp/127.0.0.1/$port"
# "hi" and "push 1": the two echoes, then the push "push 1/1".
printf '\x00\x02hi\x00\x06push 1' >&3
reply="$(timeout 5 head -c 22 <&3 | od -An -tx1 | tr -d ' \n')"
expected="$(printf '\x00\x02hi\x00\x06push 1\x00\x08push 1/1' | od -An -tx1 | tr -d ' \n')"
exec 3>&-
[ "$reply" = "$expected" ] || { echo "reply $reply, expected $expected"; exit 1; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
cat "$dir/out"
[ "$status" -eq 0 ]
grep -q '^quon serve game: stopping$' "$dir/out"
# Deadlines a timer cannot hold are bad usage, not "stop at once".
for seconds in inf nan 1e19 -1; do
  status=0
  timeout 10 "$quon" serve game --seconds "$seconds" >"$dir/bad" 2>&1 || status=$?
  [ "$status" -eq 2 ] || { echo "--seconds $seconds: status $status"; cat "$dir/bad"; exit 1; }
done
