#!/usr/bin/env bash
# Times the restore drill against the backup it checks: fabrano-backup --run-now with a drill on every
# run (TESTARESTAURO=1), for a plain backup, a ZIP and a CAB, several runs each. From each run's
# history line it takes the run's whole time (end - start, whole seconds) and the drill's "seconds",
# and prints per mode the median backup part (whole minus drill), the median drill and their ratio,
# each backup part also from the wall clock around the process (the history keeps whole seconds); then the peak memory of one more drill run (a CAB one: the drill unpacks before it restores).
# Usage: drill_benchmark.sh [size argument for make_database.sh, default 207: a 239 MB database] [runs, default 3]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
megabytes="${1:-207}"
runs="${2:-3}"
tool="${FABRANO_BUILD_DIR:-$root/build}/bin/fabrano-backup"
[ -x "$tool" ] || "$root/scripts/build.sh" >/dev/null

work="$(mktemp -d /tmp/fabrano-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/zop" "$work/copias" "$work/scratch"
echo "making a database with make_database.sh ${megabytes}..."
"$root/benchmarks/make_database.sh" "$work/zop/BENCH.FDB" "$megabytes"
printf '[DataSources]\nCORVANTA=%s\n' "$work/zop/BENCH.FDB" > "$work/zop/zopdatasources.ini"
export FABRANO_REGISTRY="$work/registry"
echo "database: $(du -m "$work/zop/BENCH.FDB" | cut -f1) MB, $(nproc) CPUs"

# mode name -> the packing switches of its config
declare -A packing=([plain]='PACKBSE=0\nPACKCAB=0' [ZIP]='PACKBSE=1\nPACKCAB=0' [CAB]='PACKBSE=1\nPACKCAB=1')

write_config() {
  printf "[Settings]\nBROKERDIR=%s/zop/\nDESTINO=%s/copias/BENCH.GBK\nARMAZENAR=1\n${packing[$1]}\nTESTARESTAURO=1\nPASTATESTE=%s/scratch\n" \
    "$work" "$work" "$work" > "$work/config.ini"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

history_lines() { if [ -f "$work/config.history.jsonl" ]; then wc -l < "$work/config.history.jsonl"; else echo 0; fi; }

# The run's history line, with its times turned into seconds: "whole drill-seconds drill-result cause";
# "none" when the run wrote none (the tool did not start).
last_run() {
  [ "$(history_lines)" -gt "$1" ] || { printf '0\tnone\tnone\tno history line\n'; return; }
  tail -n 1 "$work/config.history.jsonl" |
    jq -r '[((.end[0:19] + "Z" | fromdateiso8601) - (.start[0:19] + "Z" | fromdateiso8601)),
            (.drill.seconds // "none"), (.drill.result // "none"), (.drill.cause // .cause // "")] | @tsv'
}

# One run of the tool from a clean destination, its wall time in $wall; a failed drill makes it end
# with an error, which is said and not fatal.
run_tool() {
  rm -rf "$work/copias"/* "$work/scratch"/*
  lines=$(history_lines)
  local start=$(date +%s.%N)
  "$tool" --config "$work/config.ini" --run-now || echo "  fabrano-backup ended with $?"
  wall=$(echo "$(date +%s.%N) - $start" | bc)
}

ratio() { [ "$(echo "$2 > 0" | bc)" -eq 1 ] && printf '%.2f' "$(echo "scale=4; $1 / $2" | bc)" || echo "-"; }

write_config plain
run_tool                                # warm the page cache
for mode in plain ZIP CAB; do
  write_config "$mode"
  backups=() walls=() drills=()
  for i in $(seq "$runs"); do
    run_tool
    IFS=$'\t' read -r whole seconds result cause < <(last_run "$lines")
    printf '%s run %d: whole %s s (wall clock %.1f s), drill %s s (%s)%s\n' "$mode" "$i" "$whole" "$wall" \
      "$seconds" "$result" "${cause:+, cause: $cause}"
    [ "$seconds" = none ] && continue
    backups+=("$(echo "$whole - $seconds" | bc)")
    walls+=("$(echo "$wall - $seconds" | bc)")
    drills+=("$seconds")
  done
  if [ ${#drills[@]} -eq 0 ]; then echo "$mode: no drill ran"; continue; fi
  backup_median=$(printf '%s\n' "${backups[@]}" | median)
  wall_median=$(printf '%s\n' "${walls[@]}" | median)
  drill_median=$(printf '%s\n' "${drills[@]}" | median)
  printf '%-5s median backup part %.1f s (wall clock %.1f s)   median drill %.1f s   drill/backup %s (wall clock %s)\n' \
    "$mode" "$backup_median" "$wall_median" "$drill_median" "$(ratio "$drill_median" "$backup_median")" \
    "$(ratio "$drill_median" "$wall_median")"
done

# Peak memory of one drill run: GNU time's maximum resident size covers the tool and the children it
# waited for (gbak among them); the tool's own high-water mark is read until it exits.
write_config CAB
rm -rf "$work/copias"/* "$work/scratch"/*
lines=$(history_lines)
timer=()
[ -x /usr/bin/time ] && timer=(/usr/bin/time -v -o "$work/time.txt")
"${timer[@]}" "$tool" --config "$work/config.ini" --run-now &
parent=$!
pid=$parent
if [ ${#timer[@]} -gt 0 ]; then
  # the tool is GNU time's only child
  while kill -0 "$parent" 2>/dev/null; do
    pid=$(cat "/proc/$parent/task/$parent/children" 2>/dev/null | awk '{ print $1 }')
    [ -n "$pid" ] && break
  done
fi
peak=0
while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; do
  hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
  sleep 0.02
done
wait "$parent" || echo "  fabrano-backup ended with $?"
IFS=$'\t' read -r whole seconds result cause < <(last_run "$lines")
echo "memory run (CAB): whole ${whole} s, drill ${seconds} s (${result})${cause:+, cause: $cause}"
echo "fabrano-backup peak memory, its own process: $((peak / 1024)) MiB (${peak} KiB)"
if [ -f "$work/time.txt" ]; then
  most=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  echo "peak memory with its children (gbak, /usr/bin/time -v): $((most / 1024)) MiB (${most} KiB)"
fi
