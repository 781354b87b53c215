#!/usr/bin/env bash
# Runs every benchmark program (bench_*) of a build tree, then repeats their
# "summary:" lines: figures and ratios against baselines measured in the same run.
# Usage: bash bench/run.sh BUILD_DIR   (make bench calls it with build/bench)
set -euo pipefail

build=${1:?usage: bash bench/run.sh BUILD_DIR}
bin="$build/bench"
mapfile -t programs < <(find "$bin" -maxdepth 2 -path '*/CMakeFiles' -prune -o -type f -executable -name 'bench_*' -print 2>/dev/null | sort)
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "no benchmark programs under $bin (configure with -DQUON_BUILD_BENCH=ON and build)" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u '+%Y-%m-%d %H:%M UTC')"
for p in "${programs[@]}"; do
  echo
  echo "== ${p#"$bin"/}"
  "$p" 2>&1 | tee -a "$log"
done

echo
echo "== ratios"
grep '^summary: ' "$log" | sed 's/^summary: //'
