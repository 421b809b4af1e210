#!/usr/bin/env bash
# Times fabrano-backup --run-now against gbak alone (same switches, its output thrown away) on one
# database, several runs each, and prints the ratio of the medians and the tool's peak memory.
# Usage: backup_overhead.sh [size-in-MB, default 300] [runs, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
megabytes="${1:-300}"
runs="${2:-5}"
tool="${FABRANO_BUILD_DIR:-$root/build}/bin/fabrano-backup"
[ -x "$tool" ] || "$root/scripts/build.sh" >/dev/null

work="$(mktemp -d /tmp/fabrano-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zop"
echo "making a ${megabytes} MB database..."
"$root/benchmarks/make_database.sh" "$work/zop/BENCH.FDB" "$megabytes"
printf '[DataSources]\nCORVANTA=%s\n' "$work/zop/BENCH.FDB" > "$work/zop/zopdatasources.ini"
# No restore drill: a weekly one would run on the first run and time a restore too.
printf '[Settings]\nBROKERDIR=%s/zop/\nDESTINO=%s/tool.gbk\nARMAZENAR=1\nTESTARESTAURO=0\n' "$work" "$work" > "$work/config.ini"
export FABRANO_REGISTRY="$work/registry"
echo "database: $(du -m "$work/zop/BENCH.FDB" | cut -f1) MB"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_gbak() {
  rm -f "$work/gbak.gbk"
  local start=$(date +%s.%N)
  ISC_PASSWORD=x gbak -G -VERBOSE -USER SYSDBA "$work/zop/BENCH.FDB" "$work/gbak.gbk" >/dev/null 2>&1
  gbak_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
}

run_tool() {
  rm -f "$work/tool.gbk"
  local start=$(date +%s.%N)
  "$tool" --config "$work/config.ini" --run-now
  tool_times+=("$(echo "$(date +%s.%N) - $start" | bc)")
}

# The tool's own peak memory, gbak excluded: its high-water mark, read until it exits. A run of its
# own, so that the sampling costs the timed runs nothing.
tool_peak() {
  rm -f "$work/tool.gbk"
  local peak=0
  "$tool" --config "$work/config.ini" --run-now &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    local hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.02
  done
  wait "$pid"
  echo "$peak"
}

gbak_times=() tool_times=()
run_gbak; run_tool                      # warm the page cache for both
gbak_times=() tool_times=()
for i in $(seq "$runs"); do
  # Alternate which goes first, so that neither always inherits the other's cache.
  if [ $((i % 2)) -eq 1 ]; then run_gbak; run_tool; else run_tool; run_gbak; fi
  echo "run $i: gbak ${gbak_times[-1]} s, fabrano-backup ${tool_times[-1]} s"
done
peak=$(tool_peak)

gbak_median=$(printf '%s\n' "${gbak_times[@]}" | median)
tool_median=$(printf '%s\n' "${tool_times[@]}" | median)
echo "backup size: $(du -m "$work/tool.gbk" | cut -f1) MB"
echo "median gbak alone:      $gbak_median s"
echo "median fabrano-backup:  $tool_median s"
echo "ratio of the medians:   $(echo "scale=3; $tool_median / $gbak_median" | bc)"
echo "fabrano-backup peak memory (its own process, the tool excluded): $((peak / 1024)) MiB (${peak} KiB)"
