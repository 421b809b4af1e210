#!/usr/bin/env bash
# Event channel round trip (TIPEvent.SendEvent to zop-server-sim and back) next to a pipe
# ping-pong between two processes on the same machine, in alternating blocks. Median and 99th
# percentile of each, and the ratio of the medians.
#   benchmarks/ipes_round_trip.sh [build folder] [--events N] [--synchronized]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
[ $# -gt 0 ] && shift
if [ ! -x "$build/bin/ipes-benchmark" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target ipes-benchmark zop-server-sim -j"$(nproc)" >/dev/null
fi
echo "machine: $(nproc) CPUs, $(uname -sr)"
"$build/bin/ipes-benchmark" "$@"
