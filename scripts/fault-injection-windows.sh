#!/usr/bin/env bash
# The faults a backup tool has to survive, against the Windows build under Wine, with the stand-in
# gbak.exe the build makes (no Firebird for Windows here). Prints a table: each case's exit codes,
# what remained in the destination folders, and whether the case kept its promise. Exits 1 when a
# case fails.
#
#   scripts/fault-injection-windows.sh
#
# Everything happens in a Wine prefix and a folder of the script's own under /tmp, removed
# afterwards. The full-disk case mounts a small tmpfs as Wine's drive F: and needs root; elsewhere it
# is skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
"$root/scripts/build-windows.sh" >/dev/null
bin="$build/bin"
patience=120  # seconds an awaited condition may take before the case gives up

work="$(mktemp -d /tmp/fabrano-windows-faults-XXXXXX)"
mounted=""
cleanup() {
  local pid
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
  wineserver --kill 2>/dev/null || true
  [ -z "$mounted" ] || umount -l "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/scripts/windows-sample.sh"
wine_prefix "$work/prefix"
sample_installation "$work" "$bin"
server="$work/zop"
tool="$work/fb/bin"

# settings DESTINATIONS [MORE]: the settings file, DESTINO as given (a path with spaces is quoted,
# as the list's own rules want), three copies kept.
settings() {
  printf '[Settings]\r\nBROKERDIR=%s\r\nBD=CORVANTA\r\nDESTINO=%s\r\nARMAZENAR=3\r\nTESTARESTAURO=0\r\n%s' \
    "$(win "$server/")" "$1" "${2:-}" >"$work/config.ini"
}
run_now() { wine "$bin/fabrano-backup.exe" --config "$(win "$work/config.ini")" --run-now; }

rows=()
failed=0
row() {  # row CASE EXITS LEFT VERDICT
  rows+=("$(printf '%-34s | %-9s | %-44s | %s' "$1" "$2" "$3" "$4")")
  case "$4" in ok*) ;; skipped*) ;; *) failed=1 ;; esac
}

# 1. A destination folder with spaces and letters beyond ASCII: the backup lands there, packed.
odd="$work/cópias de segurança"
mkdir -p "$odd"
settings "\"$(win "$odd/CORVANTA.GBK")\"" $'PACKBSE=1\r\n'
code=0
run_now >"$work/odd.log" 2>&1 || code=$?
left="$(listing "$odd")"
if [ $code = 0 ] && [[ $left == CORVANTA_*-1.ZIP* ]] && unzip -tq "$odd"/CORVANTA_*-1.ZIP >/dev/null; then
  row "odd path" "$code" "$left" "ok: a sound ZIP under its name"
else
  row "odd path" "$code" "$left" "FAILED: $(head -c 200 "$work/odd.log")"
fi

# 2. The second destination's disk is full: the copy fails, the run says so (exit 1), and nothing
# is left there under a final name.
full="$work/full"
mkdir -p "$full"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs "$full"; then
  mounted="$full"
  ln -s "$full" "$WINEPREFIX/dosdevices/f:"
  dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null || true
  settings "\"$(win "$odd/CORVANTA.GBK")\",F:\\CORVANTA.GBK"
  code=0
  run_now >"$work/full.log" 2>&1 || code=$?
  left="$(listing "$full")"
  if [ $code = 1 ] && [ "$left" = "filler " ] && grep -q "não foi feita" "$work/full.log"; then
    row "full disk (second destination)" "$code" "F: $left" "ok: failed copy told, nothing partial"
  else
    row "full disk (second destination)" "$code" "F: $left" "FAILED: $(head -c 200 "$work/full.log")"
  fi
else
  row "full disk (second destination)" "-" "-" "skipped: mounting a tmpfs needs root"
fi

# 3. Two runs at once on the same settings: the second one is refused while the first holds the
# run lock (its gbak is held writing), and 4. the first one is then killed: its gbak goes with it,
# and nothing is published under a final name.
held="$work/held"
mkdir -p "$held"
settings "$(win "$held/CORVANTA.GBK")"
touch "$tool/hold"
rm -f "$tool/arguments"
run_now >"$work/first.log" 2>&1 &
first=$!
await '[ -s "$tool/arguments" ]' || row "two runs at once" "-" "-" "FAILED: the first run's gbak never started"
code=0
run_now >"$work/second.log" 2>&1 || code=$?
if [ $code = 1 ] && grep -q "Já há um backup em andamento" "$work/second.log"; then
  row "two runs at once" "$code" "$(listing "$held")" "ok: the second is refused"
else
  row "two runs at once" "$code" "$(listing "$held")" "FAILED: $(head -c 200 "$work/second.log")"
fi
wine taskkill /F /IM fabrano-backup.exe >/dev/null 2>&1 || true
wait "$first" 2>/dev/null || true
rm -f "$tool/hold"
processes="$(wine tasklist 2>/dev/null | grep -i -o -E 'gbak.exe|fabrano-backup.exe' | tr '\n' ' ' || true)"
left="$(listing "$held")"
# A killed run cannot remove its private work folder; the next run does.
published="$(find "$held" -mindepth 1 -maxdepth 1 ! -name '.fabrano-run-*' | wc -l)"
if [ -z "$processes" ] && [ "$published" = 0 ]; then
  row "the running tool killed" "killed" "${left:-(empty)}" "ok: gbak ended with it, nothing published"
else
  row "the running tool killed" "killed" "${left:-(empty)}" "FAILED: still running: ${processes:-none}"
fi
# The next run clears what the killed one left, and backs up.
code=0
run_now >"$work/after.log" 2>&1 || code=$?
left="$(listing "$held")"
if [ $code = 0 ] && [[ $left =~ ^CORVANTA_[0-9]{12}\.GBK\ $ ]]; then
  row "a run after the kill" "$code" "$left" "ok: one backup, no leftovers"
else
  row "a run after the kill" "$code" "$left" "FAILED: $(head -c 200 "$work/after.log")"
fi

printf '%-34s | %-9s | %-44s | %s\n' "case" "exit" "left in the destination" "verdict"
printf '%s\n' "${rows[@]}"
exit $failed
