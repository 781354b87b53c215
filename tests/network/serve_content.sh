#!/usr/bin/env bash
# Starts `quon serve content` on an ephemeral port, fetches through it with the curl
# command line (a file, an injected status), then stops it with SIGTERM.
set -euo pipefail
quon="$1"
dir="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/www/patch"
printf 'patch bytes' >"$dir/www/patch/p1.zip"
"$quon" serve content "$dir/www" --port 0 --fault '/bad/*=status:404' >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$dir/out" && break
  sleep 0.05
done
url="$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$dir/out")"
[ -n "$url" ] || { cat "$dir/out"; exit 1; }
[ "$(curl -sS --noproxy '*' --max-time 5 "$url/patch/p1.zip")" = "patch bytes" ]
[ "$(curl -s --noproxy '*' --max-time 5 -o /dev/null -w '%{http_code}' "$url/bad/x")" = "404" ]
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
cat "$dir/out"
[ "$status" -eq 0 ]
grep -q '^GET /patch/p1.zip 200 11$' "$dir/out"
grep -q '^GET /bad/x 404 0 fault=status:404$' "$dir/out"
grep -q '^stopped (SIGTERM)$' "$dir/out"
# At most 16 event-loop threads.
for threads in 0 17 4096; do
  status=0
  timeout 10 "$quon" serve content "$dir" --threads "$threads" >"$dir/bad" 2>&1 || status=$?
  [ "$status" -eq 2 ] || { echo "--threads $threads: status $status"; cat "$dir/bad"; exit 1; }
done
