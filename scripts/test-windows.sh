#!/usr/bin/env bash
# The Windows build's tests under Wine: builds the tree with MinGW-w64 (scripts/build-windows.sh),
# then runs its ctest in a fresh Wine prefix of its own, and checks that the tests left the prefix's
# registry as they found it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
"$root/scripts/build-windows.sh"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The tray application's windows need a display: a virtual one of this run's own.
source "$root/scripts/windows-sample.sh"
virtual_display
trap 'kill $display_pid 2>/dev/null || true' EXIT
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver --wait

# Wine itself stamps a few of its own keys at every start (key times, its display driver's date,
# its fonts): those are left out of the comparison, everything else must stay byte for byte.
registry_without_wines_stamps() {
  sed -E -e '/^#time=/d' -e 's/^(\[.*\]) [0-9]+$/\1/' -e '/^"DriverDateData"=/d' "$1"
}
snapshot() {
  wineserver --kill 2>/dev/null || true
  wineserver --wait
  for hive in system user; do registry_without_wines_stamps "$WINEPREFIX/$hive.reg" > "$build/$hive.reg.$1"; done
}
wine cmd /c exit   # a first program, so that what Wine records at its first start is in place
snapshot before
# One server for the whole run, its services started now: started by a test program, they would
# keep its output pipe open, and ctest would wait on it.
wineserver --persistent=60
wine cmd /c exit >/dev/null 2>&1 </dev/null

status=0
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 300 || status=$?

snapshot after
for hive in system user; do
  if ! cmp -s "$build/$hive.reg.before" "$build/$hive.reg.after"; then
    echo "the tests changed the Wine prefix's $hive.reg:" >&2
    diff "$build/$hive.reg.before" "$build/$hive.reg.after" | head -40 >&2 || true
    status=1
  fi
done
exit $status
