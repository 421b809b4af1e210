#!/usr/bin/env bash
# Screenshots of the Windows tray application under Wine, as a user meets it: a virtual display with
# a Wine virtual desktop of 1024x700 (a taskbar and its notification area), a Wine prefix of the
# script's own with Wine's own fonts, the sample installation with the stand-in gbak.exe
# (scripts/windows-sample.sh). The tray menu, the settings window, the destination picker, a run held
# by the stand-in with the busy indicator, a "Verbose" run with its progress window and the tray's
# menu opened over it, the tray's hint after a run that went well, a scheduled run whose gbak fails
# (its box, and the notice beside the tray), and the run history's window.
#
#   scripts/screenshots-windows.sh [output folder]   (default: docs/screenshots/windows)
#
# Builds with scripts/build-windows.sh first, unless FABRANO_SKIP_BUILD=1 says to take the build in
# FABRANO_WINDOWS_BUILD_DIR as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
if [ "${FABRANO_SKIP_BUILD:-0}" != 1 ]; then "$root/scripts/build-windows.sh" >/dev/null; fi
bin="$build/bin"
for program in fabrano-backup-tray.exe probes/window_probe.exe stand-in/gbak.exe; do
  [ -f "$bin/$program" ] || { echo "screenshots-windows: $bin/$program is missing: build first" >&2; exit 1; }
done
out="$(mkdir -p "${1:-$root/docs/screenshots/windows}" && cd "${1:-$root/docs/screenshots/windows}" && pwd)"
"$root/scripts/install-packages.sh" xvfb xdotool x11-utils imagemagick wine wine64
# Wine's own dialogs (the Save dialog) speak the language of the application's texts.
locale -a | grep -qi '^pt_BR\.utf-\?8$' || { echo "screenshots-windows: the pt_BR.UTF-8 locale is needed" >&2; exit 1; }
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8

work="$(mktemp -d /tmp/fabrano-windows-shots-XXXXXX)"
xvfb=""
cleanup() {
  [ -z "${WINEPREFIX:-}" ] || wineserver --kill 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "screenshots-windows: $*" >&2; exit 1; }
# within SECONDS COMMAND...: whether the command succeeds within that many seconds, tried again and again.
within() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
# await WHAT COMMAND...: waits, up to a minute, until the command succeeds.
await() {
  local what="$1"; shift
  within 60 "$@" || fail "$what did not happen"
}

echo "== A virtual display of 1024x700"
# Xvfb picks a free display and writes its number once it is ready.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x700x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 60 number <&3 || fail "Xvfb did not start"
export DISPLAY=":$number"

echo "== A Wine prefix of the script's own, every program on a virtual desktop of the same size"
source "$root/scripts/windows-sample.sh"
wine_prefix "$work/prefix"
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x700 /f >/dev/null
sample_installation "$work" "$bin"
server="$work/zop"
gbak_folder="$work/fb/bin"
mkdir -p "$work/copias" "$work/helper"
# The settings name the sample through a drive of its own, as short as an office's paths are.
ln -s "$work" "$WINEPREFIX/dosdevices/d:"
on_d() { local path="${1#"$work"}"; echo "D:${path//\//\\}"; }
# The desktop's settings and the fonts are taken by a server started after them.
wineserver --kill
wineserver --wait
wineserver --persistent=300

settings() {  # settings FILE VERBOSE ACTIVE: the settings file, the schedule at 03:00
  printf '[Settings]\r\nBROKERDIR=%s\r\nBD=CORVANTA\r\nDESTINO=%s\r\nARMAZENAR=3\r\nBACKOK=%s\r\nBACKTIME=03:00\r\nBACKTIME_F=03:00\r\nINTERVALO=02:00\r\nVERBOSE=%s\r\n' \
    "$(on_d "$server/")" "$(on_d "$work/copias/CORVANTA.GBK")" "$3" "$2" >"$1"
}

probe() { wine "$bin/probes/window_probe.exe" "$@" 2>/dev/null; }
shown() { probe "$1" >/dev/null; }
menu_open() { probe --menu >/dev/null; }
gone() { ! "$@"; }

# The visible X windows of a Wine program (each top-level window is one, inside the desktop's).
visible_windows() { { xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null || true; } | sort; }
# geometry WINDOW: sets X Y W H, the window's frame on the screen.
geometry() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "X=" $NF} /Absolute upper-left Y/{print "Y=" $NF}
                                  /Width:/{print "W=" $NF} /Height:/{print "H=" $NF}')"
}
# The visible window of that title (a pattern: the names X holds are not always UTF-8).
titled() { { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | head -n 1; }
# A window's client area, from its frame: sets CX CY (the frame's borders are alike left, right and
# below; the caption is above).
client_origin() {  # client_origin WINDOW CLIENT_WIDTH CLIENT_HEIGHT
  geometry "$1"
  local border=$(((W - $2) / 2))
  CX=$((X + border)); CY=$((Y + H - $3 - border))
}
click_at() { xdotool mousemove "$1" "$2" click "${3:-1}"; }
frame() { import -window root -depth 8 rgb:- | md5sum; }
# Waits until the screen stays the same over half a second: everything drawn.
settle() {
  local before now
  before="$(frame)"
  for _ in $(seq 40); do
    sleep 0.5
    now="$(frame)"
    [ "$now" = "$before" ] && return 0
    before="$now"
  done
  fail "the screen did not settle"
}
shot() {  # shot NAME [WINDOW]: the whole desktop, or the window's frame
  settle
  if [ -n "${2:-}" ]; then
    geometry "$2"
    import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$out/$1.png"
  else
    import -window root "$out/$1.png"
  fi
  echo "$out/$1.png"
}

# The notification area: the taskbar along the desktop's bottom edge, its icons from the right, 20
# pixels apart.
taskbar_shown() { [ -n "$(taskbar_window)" ]; }
taskbar_window() {
  local window
  for window in $(visible_windows explorer.exe); do
    geometry "$window"
    if [ "$W" = 1024 ] && [ $((Y + H)) = 700 ] && [ "$H" -lt 40 ]; then echo "$window"; return; fi
  done
}
icon_x() { echo $((1024 - 10 - 20 * $1)); }
icon_y() { echo $((TRAY_TOP + 10)); }

# open_menu SLOT: the tray icon's menu, right-clicked; sets MENU, its window.
open_menu() {
  local before
  before="$(visible_windows fabrano-backup-tray.exe)"
  click_at "$(icon_x "$1")" "$(icon_y)" 3
  await "the tray menu" menu_open
  MENU="$(comm -13 <(echo "$before") <(visible_windows fabrano-backup-tray.exe) | head -n 1)"
  [ -n "$MENU" ] || fail "the tray menu's window was not found"
}
# choose ITEM: an item of the open menu (0 Executar Agora, 1 Configurar, 2 Histórico, 3 Sair), each
# 17 pixels high below a border of 3; Sair below the separator, at the bottom.
choose() {
  geometry "$MENU"
  if [ "$1" = 3 ]; then click_at $((X + W / 2)) $((Y + H - 11)); else click_at $((X + W / 2)) $((Y + 12 + 17 * $1)); fi
  await "the tray menu to close" gone menu_open
}
close_menu() { click_at 500 60; await "the tray menu to close" gone menu_open; }

# start_program CONFIG [CLOCK]: the tray application with these settings; sets PROGRAM.
start_program() {
  env ${2:+FABRANO_NOW="$2"} wine "$bin/fabrano-backup-tray.exe" --config "$(win "$1")" >>"$work/program.log" 2>&1 &
  PROGRAM=$!
}
# A program takes the work area once, as it starts: Wine leaves the taskbar out of it only when the
# taskbar already stands there. Another instance (settings of its own) brings up the taskbar first,
# and leaves once the real one has started; the settings window, centred on the work area when
# created, tells that the work area is right.
start_with_taskbar() {  # start_with_taskbar [CLOCK]
  settings "$work/helper/config.ini" 0 0
  start_program "$work/helper/config.ini"
  local helper=$PROGRAM
  await "the taskbar" taskbar_shown
  geometry "$(taskbar_window)"
  TRAY_TOP=$Y
  start_program "$work/config.ini" "${1:-}"
  settings_centred() {
    local window
    for window in $(xdotool search --name '^Ferramenta de Backup 1\.0$'); do
      geometry "$window"
      [ "$Y" = $(((TRAY_TOP - H) / 2)) ] && return 0
    done
    return 1
  }
  await "the settings window centred on the work area above the taskbar" settings_centred
  await "the second tray icon" pixel_is_icon 1
  open_menu 0   # the first icon: the helper's
  choose 3      # "Sair"
  ended "$helper"
  await "the helper's icon to go" gone pixel_is_icon 1
}
# Whether the icon slot shows an icon rather than the taskbar's face.
pixel_is_icon() {
  local colours
  colours="$(import -window root -crop "12x12+$(($(icon_x "$1") - 6))+$(($(icon_y) - 6))" +repage -format '%k' info:)"
  [ "$colours" -gt 3 ]
}
# The program's box, once up, answered with its only button.
answer_box() {
  await "the program's box" shown "Ferramenta de Backup"
  geometry "$(titled 'Ferramenta de Backup')"
  click_at $((X + W / 2)) $((Y + H - 24))
  await "the box to close" gone shown "Ferramenta de Backup"
}
ended() {  # ended PID: waits until the program has ended
  await "the program's end" gone kill -0 "$1"
  wait "$1" 2>/dev/null || true
}
quit_program() {
  open_menu 0
  choose 3   # "Sair"
  ended "$PROGRAM"
}

# The held stand-in gbak.exe of this run, ended from outside. Under Wine a process ended so exits
# with code 0: the run takes its backup for a good one.
result_changed() { [ "$(stat -c %Y.%s "$work/config.last.ini" 2>/dev/null || echo none)" != "$1" ]; }
result_stamp() { stat -c %Y.%s "$work/config.last.ini" 2>/dev/null || echo none; }
indicator_shown() {  # the busy indicator's yellow above the tray
  [ "$(import -window root -crop "200x40+824+$((TRAY_TOP - 30))" +repage -depth 8 txt:- | grep -ci '#FFFF80')" -gt 0 ]
}
# Wine's tooltips and balloons: an explorer window beside the tray, besides the taskbar.
notice_shown() {
  local window
  for window in $(visible_windows explorer.exe); do
    geometry "$window"
    [ "$W" != 1024 ] && [ "$Y" -gt 300 ] && return 0
  done
  return 1
}

echo "== A day at the office"
settings "$work/config.ini" 0 1
start_with_taskbar "2026-12-16 10:00:00"
icon_at_x="$(icon_x 0)"

open_menu 0
xdotool mousemove $((icon_at_x - 40)) "$(icon_y)"   # the pointer off the icon: no hint over the menu
shot 1-tray-menu
choose 1   # "Configurar"
await "the settings window" shown "Ferramenta de Backup 1.0"
form="$(titled 'Ferramenta de Backup 1.0')"
xdotool mousemove 500 60
shot 2-settings-window "$form"

client_origin "$form" 446 177
click_at $((CX + 427)) $((CY + 72))   # the folder button right of "Destino:"
await "the Save dialog" shown "Salvar &Como"
shot 3-destination-picker "$(titled 'Salvar &Como')"
xdotool key Escape
await "the Save dialog to close" gone shown "Salvar &Como"
click_at $((CX + 397)) $((CY + 156))   # "Cancelar": the window goes back to the tray
await "the settings window to go" gone shown "Ferramenta de Backup 1.0"

echo "== A run held by the stand-in: the busy indicator"
touch "$gbak_folder/hold"
rm -f "$gbak_folder/arguments"
stamp="$(result_stamp)"
open_menu 0
choose 0   # "Executar Agora"
await "gbak.exe to start" test -s "$gbak_folder/arguments"
await "the busy indicator" indicator_shown
xdotool mousemove 500 60
shot 4-busy-indicator
rm -f "$gbak_folder/hold"   # the stand-in ends its backup as any other
await "the run's end" result_changed "$stamp"

echo "== \"Verbose\" saved, and a run held: its progress window, and the tray's menu over it"
open_menu 0
choose 1
await "the settings window" shown "Ferramenta de Backup 1.0"
client_origin "$(titled 'Ferramenta de Backup 1.0')" 446 177
click_at $((CX + 370)) $((CY + 120))   # "Verbose"
await "Verbose to be checked" sh -c "wine '$bin/probes/window_probe.exe' 'Ferramenta de Backup 1.0 – alterações não salvas' 2>/dev/null | grep -q '|x|Verbose'"
click_at $((CX + 325)) $((CY + 156))   # "Salvar"
await "the window to go back to the tray" gone shown "Ferramenta de Backup 1.0"
touch "$gbak_folder/hold"
rm -f "$gbak_folder/arguments"
stamp="$(result_stamp)"
open_menu 0
choose 0
await "the progress window" shown "Backup"
await "gbak.exe to start" test -s "$gbak_folder/arguments"
await "the busy indicator" indicator_shown
progress="$(titled Backup)"
xdotool mousemove 500 60
shot 5-progress-window "$progress"
open_menu 0
xdotool mousemove $((icon_at_x - 40)) "$(icon_y)"
shot 6-tray-menu-during-a-run
close_menu
client_origin "$progress" 591 188
click_at $((CX + 300)) $((CY + 172))   # "&Cancel"
answer_box
await "the run's end" result_changed "$stamp"
rm -f "$gbak_folder/hold"

echo "== A run that goes well, and the tray's hint after it"
stamp="$(result_stamp)"
open_menu 0
choose 0
await "the run's end" result_changed "$stamp"
grep -q 'concluído' "$work/config.last.ini" || fail "the run did not succeed: $(cat "$work/config.last.ini")"
await "the progress window to close" gone shown "Backup"
xdotool mousemove "$icon_at_x" "$(icon_y)"
sleep 0.2
xdotool mousemove $((icon_at_x + 1)) "$(icon_y)"   # a move over the icon wakes its hint
await "the tray's hint" notice_shown
shot 7-tray-hint
xdotool mousemove 500 60
quit_program

echo "== The next night: the scheduled run at 03:00, its gbak failing"
echo 1 >"$gbak_folder/exit-code"
stamp="$(result_stamp)"
# Half a minute before 03:00: the helper has come and gone before the run starts.
start_with_taskbar "2026-12-17 02:59:30"
within 120 shown "Ferramenta de Backup" || fail "the failed run's box did not come"
xdotool mousemove 500 60
within 20 notice_shown || echo "screenshots-windows: no notice beside the tray" >&2
shot 8-failed-run
answer_box
await "the scheduled run's end" result_changed "$stamp"
rm -f "$gbak_folder/exit-code"

echo "== The run history"
open_menu 0
choose 2   # "Histórico"
await "the history window" shown "Histórico de backups"
xdotool mousemove 500 60
shot 9-history-window "$(titled 'Hist.*rico de backups')"
quit_program
echo "== What the runs left in the destination folder"
ls -l "$work/copias"
echo "program messages:"; cat "$work/program.log"
