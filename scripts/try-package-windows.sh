#!/usr/bin/env bash
# Tries the Windows installer under Wine, in a Wine prefix of its own: a silent install, its files,
# Start-menu shortcut and uninstall registration; the start with Windows off by default, on with
# /AUTOSTART=1, kept by a reinstall, off with /AUTOSTART=0; a backup made by the installed program
# with the stand-in gbak.exe of windows-sample.sh; installer and uninstaller refusing while a backup
# holds the programs in use; the installed tray program on a virtual display (its icon, its menu,
# "Configurar" with the stored settings, "Executar Agora" and the hint that tells the result); a
# silent uninstall that ends the tray program, removes the programs and keeps the backups and the
# settings, and one with /REMOVESETTINGS=1 that removes the settings and still keeps the backups.
# Prints a table of checks; exits 1 when one fails.
#
#   scripts/try-package-windows.sh [fabrano-backup-<version>-setup.exe]
#
# Without an installer named, scripts/package-windows.sh builds one. The stand-in gbak.exe comes
# from the Windows build (build-windows/ or $FABRANO_WINDOWS_BUILD_DIR) either way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
if [ $# -gt 0 ]; then
  setup="$(realpath "$1")"
  built=""
else
  setup="$("$root/scripts/package-windows.sh" | tail -1)"
  built=1  # the installer holds this build's programs
fi
bin="$build/bin"
[ -f "$bin/stand-in/gbak.exe" ] || { echo "try-package-windows: no stand-in gbak.exe in $bin; run scripts/build-windows.sh" >&2; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
patience=120  # seconds an awaited condition may take before the check gives up

work="$(mktemp -d /tmp/fabrano-windows-package-XXXXXX)"
cleanup() {
  local pid
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null || true; done
  wineserver --kill 2>/dev/null || true
  [ -z "${display_pid:-}" ] || kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Whatever Wine would add to the Linux desktop for the shortcut goes to the scratch folder, and the
# menu builder does not run at all.
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config"
"$root/scripts/install-packages.sh" xdotool >/dev/null
source "$root/scripts/windows-sample.sh"
# A display from the start: the tray's notification area belongs to the prefix's first desktop.
virtual_display
wine_prefix "$work/prefix"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
sample_installation "$work" "$bin"

# One of the user's folders as Windows names it (APPDATA, LOCALAPPDATA), and its Linux path.
user_folder() { wine cmd /c "echo %$1%" </dev/null | tr -d '\r'; }
roaming_win="$(user_folder APPDATA)"
roaming="$(winepath -u "$roaming_win")"
local_win="$(user_folder LOCALAPPDATA)"
local_data="$(winepath -u "$local_win")"
inst_win="$local_win\Programs\Fabrano Backup"
inst="$local_data/Programs/Fabrano Backup"
shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Fabrano Backup.lnk"
settings_dir="$roaming/fabrano"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\FabranoBackup'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
programs=(fabrano-backup.exe fabrano-backup-tray.exe DZIP32.DLL)

# reg_value KEY NAME: the value's data, nothing when it is missing.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p" || true
}

rows=()
failed=0
check() {  # check NAME DETAIL CONDITION...: a row of the table, by the condition's exit status
  local name="$1" detail="$2"
  shift 2
  if "$@"; then
    rows+=("$(printf '%-56s | ok     | %s' "$name" "$detail")")
  else
    rows+=("$(printf '%-56s | FAILED | %s' "$name" "$detail")")
    failed=1
  fi
}

install_silently() {  # install_silently [SWITCH...]: a silent install; its exit code
  local code=0
  wine "$setup" /S "$@" </dev/null >"$work/install.log" 2>&1 || code=$?
  echo "$code"
}

# The uninstaller copies itself to a temporary folder and runs from there, so that it can remove
# itself; `wine` returns once the copy has started. Its Linux process, known by its command line
# within this prefix, is waited for.
uninstall() {  # uninstall [SWITCH...]
  local pid
  wine "$inst/uninstall.exe" /S "$@" </dev/null >"$work/uninstall.log" 2>&1
  for pid in $(pgrep -f 'Un\.exe .*_\?=' || true); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null || continue
    tail --pid="$pid" -f /dev/null
  done
}

all_installed() {
  local program
  for program in "${programs[@]}" uninstall.exe; do [ -f "$inst/$program" ] || return 1; done
}
none_installed() {
  local program
  for program in "${programs[@]}" uninstall.exe; do [ ! -e "$inst/$program" ] || return 1; done
}
same_as_built() {
  local program
  for program in "${programs[@]}"; do cmp -s "$bin/$program" "$inst/$program" || return 1; done
}
shortcut_to_tray() {  # the link's target, in its ANSI and its UTF-16 strings
  local found
  found="$(strings -a "$shortcut" && strings -a -el "$shortcut")" 2>/dev/null || return 1
  grep -qF "$inst_win\\fabrano-backup-tray.exe" <<<"$found"
}
registered() {
  [ "$(reg_value "$uninstall_key" DisplayName)" = "Fabrano Backup" ] &&
    [ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] &&
    [ "$(reg_value "$uninstall_key" InstallLocation)" = "$inst_win" ] &&
    [ "$(reg_value "$uninstall_key" UninstallString)" = "\"$inst_win\\uninstall.exe\"" ] &&
    [ "$(reg_value "$uninstall_key" QuietUninstallString)" = "\"$inst_win\\uninstall.exe\" /S" ]
}
not_registered() { ! wine reg query "$uninstall_key" </dev/null >/dev/null 2>&1; }
autostart() { reg_value "$run_key" "Fabrano Backup"; }
autostart_is() { [ "$(autostart)" = "$1" ]; }
quoted_tray="\"$inst_win\\fabrano-backup-tray.exe\""

# 1. A silent install, for the user alone.
code="$(install_silently)"
check "silent install (/S)" "exit code $code" [ "$code" = 0 ]
check "programs in %LOCALAPPDATA%\\Programs\\Fabrano Backup" "$(listing "$inst")" all_installed
if [ -n "$built" ]; then
  check "the installed programs are the build's" "cmp with $bin" same_as_built
fi
check "no settings file shipped, no server stand-in" "$(listing "$inst")" \
  [ ! -e "$inst/config.ini" -a ! -e "$inst/zop-server-sim.exe" ]
check "Start-menu shortcut to the tray program" "Fabrano Backup.lnk" shortcut_to_tray
check "uninstall registration (HKCU)" "$(reg_value "$uninstall_key" DisplayName) $(reg_value "$uninstall_key" DisplayVersion)" registered
check "no start with Windows without /AUTOSTART=1" "Run: '$(autostart)'" autostart_is ""

# 2. The installed console program backs up with the stand-in gbak.exe, packed by the installed
# zip library, with settings in the user's settings folder.
mkdir -p "$settings_dir" "$work/copias"
printf '[Settings]\r\nBROKERDIR=%s\r\nBD=CORVANTA\r\nDESTINO=%s\r\nARMAZENAR=3\r\nTESTARESTAURO=0\r\nPACKBSE=1\r\n' \
  "$(win "$work/zop/")" "$(win "$work/copias/CORVANTA.GBK")" >"$settings_dir/config.ini"
config_win="$roaming_win\fabrano\config.ini"
run_now() { wine "$inst/fabrano-backup.exe" --run-now --config "$config_win" </dev/null; }
code=0
run_now >"$work/run.log" 2>&1 || code=$?
backups() { find "$work/copias" -maxdepth 1 -name 'CORVANTA_*.ZIP' -printf '%f ' | tr -d '\n'; }
sound_zip() {  # every ZIP in the destination tests sound, and there is one
  local zip found=""
  for zip in "$work"/copias/CORVANTA_*.ZIP; do
    [ -f "$zip" ] && unzip -tq "$zip" >/dev/null || return 1
    found=1
  done
  [ -n "$found" ]
}
check "installed fabrano-backup.exe --run-now" "exit code $code; $(backups)" eval '[ "$code" = 0 ] && sound_zip'
[ "$code" = 0 ] || sed 's/^/    /' "$work/run.log" >&2
check "the run recorded beside the settings" "$(listing "$settings_dir")" [ -s "$settings_dir/config.history.jsonl" ]
# Without --config the program takes config.ini beside itself when it is there (in a folder no other
# user may write, as this one).
cp "$settings_dir/config.ini" "$inst/config.ini"
code=0
wine "$inst/fabrano-backup.exe" --run-now </dev/null >"$work/beside.log" 2>&1 || code=$?
check "... and with config.ini beside it, no --config" "exit code $code; $(backups)" \
  eval '[ "$code" = 0 ] && [ $(backups | wc -w) = 2 ] && sound_zip'
[ "$code" = 0 ] || sed 's/^/    /' "$work/beside.log" >&2

# 3. The start with Windows: on with /AUTOSTART=1, kept by a reinstall, off with /AUTOSTART=0.
code="$(install_silently /AUTOSTART=1)"
check "reinstall /AUTOSTART=1: Run value, quoted" "exit code $code; Run: $(autostart)" autostart_is "$quoted_tray"
code="$(install_silently)"
check "reinstall without the switch keeps it" "exit code $code; Run: $(autostart)" autostart_is "$quoted_tray"
code="$(install_silently /AUTOSTART=0)"
check "reinstall /AUTOSTART=0 removes it" "exit code $code; Run: '$(autostart)'" autostart_is ""
code="$(install_silently /AUTOSTART=1)"
check "programs still whole after four installs" "exit code $code; $(listing "$inst")" all_installed

# 4. A backup in progress holds the installed programs: installer and uninstaller refuse (exit code
# 2) and leave the installation as it was. The stand-in gbak.exe holds while a file "hold" lies
# beside it.
touch "$work/fb/bin/hold"
rm -f "$work/fb/bin/arguments"
run_now >"$work/held.log" 2>&1 &
held=$!
if await '[ -s "$work/fb/bin/arguments" ]'; then
  before="$(cd "$inst" && md5sum "${programs[@]}")"
  as_before() { [ "$(cd "$inst" && md5sum "${programs[@]}")" = "$before" ] && all_installed && registered; }
  code="$(install_silently)"
  check "install while a backup runs: refused" "exit code $code" [ "$code" = 2 ]
  # Run in place (_?=), so that its exit code is its own. The switch takes the folder unquoted,
  # spaces and all: given as words, Wine joins them with single spaces.
  read -ra in_place <<<"_?=$inst_win"
  code=0
  wine "$inst/uninstall.exe" /S "${in_place[@]}" </dev/null >"$work/refused.log" 2>&1 || code=$?
  check "uninstall while a backup runs: refused" "exit code $code" [ "$code" = 2 ]
  check "... installation left as it was" "$(listing "$inst")" as_before
else
  check "a held backup with the installed program" "its gbak never started" false
fi
wine taskkill /F /IM fabrano-backup.exe </dev/null >/dev/null 2>&1 || true
wait "$held" 2>/dev/null || true
rm -f "$work/fb/bin/hold"

# 4b. The installed tray program, as a user meets it: started from its folder (its settings beside
# it), its icon in the notification area and its menu, "Configurar" showing the stored settings,
# "Executar Agora" backing up, and the icon's hint then telling how that went. The keys choose the
# menu's items, as a user's arrow keys would; the probe reads the windows (Wine shows the icon in a
# window of its own where the display has no notification area).
probe="$bin/probes/window_probe.exe"
probe() { wine "$probe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
tray_pids() {  # the tray program's Linux processes within this prefix
  local pid
  for pid in $(pgrep -f 'fabrano-backup-tray\.exe' || true); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
}
tray_icon_window() { xdotool search --name '^Wine System Tray$' 2>/dev/null | head -1; }
menu_item() {  # menu_item KEYS...: right click on the icon, then the keys
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  icon="$(tray_icon_window)"
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + 10)) $((Y + 10)) click 3
  await 'probe --menu >/dev/null' || return 1
  xdotool key "$@"
}
(cd "$inst" && wine ./fabrano-backup-tray.exe </dev/null >"$work/tray.log" 2>&1 &)
check "installed tray program: its icon in the notification area" "" await '[ -n "$(tray_icon_window)" ]'
opened=yes
menu_item Escape || opened=no
check "... its menu opens on a right click" "" [ "$opened" = yes ]
menu_item Down Down Return  # "Configurar"
check "... \"Configurar\" shows the stored settings" \
  "$(probe 'Ferramenta de Backup 1.0' | grep -c '|Edit|') boxes" \
  await "probe 'Ferramenta de Backup 1.0' | grep -qxF '1021|Edit||$(win "$work/copias/CORVANTA.GBK")'"
xdotool key Escape
count_before="$(backups | wc -w)"
menu_item Down Return  # "Executar Agora"
check "... \"Executar Agora\" backs up" "$(backups)" \
  eval 'await "[ \$(backups | wc -w) -gt $count_before ]" && sound_zip'
hint() {  # the icon's hint, shown by pointing at it
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  icon="$(tray_icon_window)"
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + 200)) $((Y + 200)) mousemove $((X + 10)) $((Y + 10))
  probe --tooltip
}
check "... then its hint tells the result" "$(hint | tr '\n' ' ')" \
  await 'hint | grep -q "^Último backup: .* – concluído$"'
check "... and a second start only shows the first one's window" "" \
  eval '(cd "$inst" && wine ./fabrano-backup.exe </dev/null 2>&1) | grep -q "trazida à frente" && [ $(tray_pids | wc -l) -gt 0 ]'
# Left running: the uninstall below ends it before it removes the programs.

# 5. A silent uninstall: programs, shortcut, start with Windows and registration gone; backups and
# settings kept.
zips="$(backups)"
uninstall
check "silent uninstall: programs removed" "$(listing "$inst")" none_installed
check "... the running tray program ended first" "$(tray_pids | wc -l) left" [ -z "$(tray_pids)" ]
check "... its folder kept for the settings beside them" "$(listing "$inst")" \
  [ -s "$inst/config.ini" -a -s "$inst/config.last.ini" ]
check "... Start-menu shortcut removed" "" [ ! -e "$shortcut" ]
check "... start with Windows removed" "Run: '$(autostart)'" autostart_is ""
check "... uninstall registration removed" "" not_registered
check "... backups kept" "$(backups)" eval '[ "$(backups)" = "$zips" ] && sound_zip'
check "... settings and history in %APPDATA%\\fabrano kept" "$(listing "$settings_dir")" \
  [ -s "$settings_dir/config.ini" -a -s "$settings_dir/config.history.jsonl" ]
check "... history and run locks in %LOCALAPPDATA%\\fabrano kept" "$(listing "$local_data/fabrano")" \
  [ -n "$(listing "$local_data/fabrano")" ]

# 6. /REMOVESETTINGS=1 removes the tool's own files, by name, and never a backup, not even one kept
# in the settings folder.
code="$(install_silently)"
check "install again" "exit code $code" [ "$code" = 0 ]
kept_there="$(backups | cut -d' ' -f1)"
cp "$work/copias/$kept_there" "$settings_dir/"
uninstall /REMOVESETTINGS=1
check "uninstall /REMOVESETTINGS=1: programs removed" "" none_installed
check "... settings and history removed" "$(listing "$settings_dir")" \
  [ ! -e "$settings_dir/config.ini" -a ! -e "$settings_dir/config.history.jsonl" ]
check "... the settings beside the programs and their folder" "$(listing "$inst")" [ ! -e "$inst" ]
check "... history and run locks, and their folder" "$(listing "$local_data/fabrano")" [ ! -e "$local_data/fabrano" ]
check "... a backup in the settings folder kept" "$(listing "$settings_dir")" cmp -s "$work/copias/$kept_there" "$settings_dir/$kept_there"
check "... the backups kept" "$(backups)" eval '[ "$(backups)" = "$zips" ] && sound_zip'

printf '%-56s | %-6s | %s\n' "check" "result" "detail"
printf '%s\n' "${rows[@]}"
exit $failed
