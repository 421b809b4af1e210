#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour sanitizers
# into build-fuzz/ (or $FABRANO_FUZZ_BUILD_DIR), then runs each target in turn for the given
# seconds on a copy of its seed corpus, and prints what each did.
#   scripts/fuzz.sh [seconds-per-target] [target...]     (default 600 s; targets: all)
# Findings stay in <build>/fuzz-runs/<target>/findings/; copy each into tests/fuzz/corpus/<target>/
# under its name (crash-<hash>), where the normal build's tests replay it; seeds that still fail are
# counted in the table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-600}"
shift || true
all_targets=(ini_file registry data_source schedule_times zip_items)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# The longest input worth trying: a whole settings or registry file, a definition, a typed time,
# a handful of paths.
max_len() {
  case "$1" in
    ini_file | registry) echo 4096 ;;
    data_source) echo 512 ;;
    schedule_times) echo 32 ;;
    zip_items) echo 1024 ;;
    *) echo "unknown target: $1" >&2; exit 2 ;;
  esac
}
for target in "${targets[@]}"; do max_len "$target" >/dev/null; done

# clang, its fuzzer runtime and the symboliser besides what the build needs.
"$root/scripts/install-deps.sh" clang libclang-rt-dev llvm

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DFABRANO_FUZZ=ON -DFABRANO_BUILD_GUI=OFF -DFABRANO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}"

# One scratch folder in memory for the targets' files, removed at the end.
scratch="$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/fabrano-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export FABRANO_FUZZ_SCRATCH="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
symbolizer="$(command -v llvm-symbolizer || true)"
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer"

rows=()
status=0
for target in "${targets[@]}"; do
  run="$build/fuzz-runs/$target"
  rm -rf "$run/corpus"
  mkdir -p "$run/corpus" "$run/findings"
  cp "$root/tests/fuzz/corpus/$target/"* "$run/corpus/"
  seeds=$(find "$run/corpus" -type f | wc -l)
  echo "== $target: $seconds s, max_len $(max_len "$target"), log in $run/log"
  # Kept reproducers of findings not fixed yet: the fuzzer would pass over them in silence.
  open=0
  for input in "$run/corpus/"*; do
    "$build/bin/fuzz_$target" "$input" >/dev/null 2>&1 || { open=$((open + 1)); echo "   still failing: $(basename "$input")"; }
  done
  [ "$open" -eq 0 ] || status=1
  dict=()
  [ -f "$root/tests/fuzz/$target.dict" ] && dict=(-dict="$root/tests/fuzz/$target.dict")
  touch "$run/started"
  # In a forked worker, so that a finding is kept and the fuzzing goes on for the whole time.
  set +e
  TMPDIR="$scratch" "$build/bin/fuzz_$target" "$run/corpus" -fork=1 -ignore_crashes=1 \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=30 \
    -artifact_prefix="$run/findings/" "${dict[@]}" >"$run/log" 2>&1
  code=$?
  set -e
  last=$(grep -E '^#[0-9]+: cov:' "$run/log" | tail -1)
  executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  added=$(( $(find "$run/corpus" -type f | wc -l) - seeds ))
  findings=$(sed -nE 's#.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 \2 \3#p' <<<"$last" |
             awk '{ print $1 + $2 + $3 }')
  findings=${findings:-0}
  if [ "$code" -ne 0 ] || [ "$findings" -gt 0 ]; then
    status=1
    [ "$code" -eq 0 ] || findings="$findings, exit $code"
    # Each kind of finding once, by its broken property or the sanitizer's report, replayed alone.
    find "$run/findings" -type f -newer "$run/started" | while read -r input; do
      "$build/bin/fuzz_$target" "$input" 2>&1 | grep -m1 -oE 'property broken: .*|runtime error: .*|ERROR: .*' || true
    done | sort | uniq -c
    echo "   inputs kept in $run/findings/"
  fi
  rows+=("$(printf '%-16s %12s %8s %8s %10s %8s' "$target" "${executions:-?}" "$seeds" "$added" "$findings" "$open")")
done

echo
printf '%-16s %12s %8s %8s %10s %8s\n' target executions seeds new findings "seeds failing"
printf '%s\n' "${rows[@]}"
exit $status
