#!/usr/bin/env bash
# Screenshots of the tray application as a user meets it, on a virtual display with a tray (trayer):
# the tray menu, the settings window, a run with the busy indicator and one with the progress window.
# A stand-in for gbak that talks slowly keeps each run on the screen long enough to be seen.
# Usage: scripts/screenshots.sh [output folder]   (default: build/screenshots)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_BUILD_DIR:-$root/build}"
tool="$build/bin/fabrano-backup"
out="${1:-$build/screenshots}"
mkdir -p "$out"

work="$(mktemp -d /tmp/fabrano-shots-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/zop" "$work/copias" "$work/fb/bin"
export FABRANO_REGISTRY="$work/registry"
cat > "$work/zop/zopdatasources.ini" <<INI
[DataSources]
CORVANTA=$work/zop/CORVANTA.FDB, DBTYPE=FIREBIRD, USER=SYSDBA
INI
cat > "$work/fb/bin/gbak" <<'SH'
#!/bin/sh
for line in "readied database for backup" "creating file" "starting transaction" \
            "writing domains" "writing tables" "writing data for table CLIENTES" "closing file, committing"; do
  printf 'gbak:%s\r\n' "$line"
  sleep 1
done
for last; do :; done
echo backup > "$last"
SH
chmod 755 "$work/fb/bin/gbak"
mkdir -p "$FABRANO_REGISTRY"
cat > "$FABRANO_REGISTRY/HKEY_LOCAL_MACHINE.reg" <<REG
REGEDIT4

[HKEY_LOCAL_MACHINE\\Software\\Firebird Project\\Firebird Server\\Instances]
"DefaultInstance"="$work/fb/"
REG
cat > "$work/config.ini" <<INI
[Settings]
BROKERDIR=$work/zop/
BD=CORVANTA
DESTINO=$work/copias/CORVANTA.GBK
ARMAZENAR=3
BACKOK=1
BACKTIME=08:00
BACKTIME_F=18:00
INTERVALO=02:00
INI

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
       --transparent false --tint 0xd0d0d0 >/dev/null 2>&1 &
pids+=($!)
sleep 1
unset QT_QPA_PLATFORM
"$tool" --config "$work/config.ini" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)
sleep 3

shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
window_of() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

# The tray icon sits in trayer's panel, at the right end of the bottom edge.
read -r panel_x panel_y panel_w panel_h < <(xwininfo -id "$(xdotool search --name "^panel$" | head -n 1)" |
  awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')
icon_x=$((panel_x + panel_w / 2)); icon_y=$((panel_y + panel_h / 2))

xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 1
shot 1-tray-menu
xdotool key Escape

xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 1
xdotool key Down Down Return   # "Configurar"
form="$(window_of 'Ferramenta de Backup 1.0')"
sleep 1
shot 2-settings-window

# "Executar Agora" in the window: the busy indicator at the lower right while the tool runs.
eval "$(xdotool getwindowgeometry --shell "$form")"
xdotool mousemove $((X + 184 + 40)) $((Y + 144 + 12)) click 1
sleep 3
shot 3-busy-indicator
sleep 6

# "Verbose", then "Executar Agora" again: the progress window with the tool's lines.
xdotool mousemove $((X + 360 + 8)) $((Y + 112 + 8)) click 1
xdotool mousemove $((X + 184 + 40)) $((Y + 144 + 12)) click 1
sleep 4
shot 4-progress-window
sleep 6
shot 5-after-the-runs
kill "$program"
echo "program messages:"; cat "$work/program.log"
