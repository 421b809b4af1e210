#!/usr/bin/env bash
# Screenshots of the tray application as a user meets it, on a virtual 1280x800 display with the
# openbox window manager and a tray (trayer), backing up a real Firebird database with the real gbak:
# the tray menu, the settings window, the destination picker, a run with the busy indicator, one with
# the progress window (and the tray's menu opened over it), the tray's hint after it, and a
# scheduled "Verbose" run that fails: its progress window kept with gbak's reasons, the box below it
# and the notice beside the tray, then the hint that tells the failure, and the run history's window.
# Usage: scripts/screenshots.sh [output folder]   (default: docs/screenshots)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_BUILD_DIR:-$root/build}"
tool="$build/bin/fabrano-backup"
out="$(mkdir -p "${1:-$root/docs/screenshots}" && cd "${1:-$root/docs/screenshots}" && pwd)"

work="$(mktemp -d /tmp/fabrano-shots-XXXXXX)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits, up to a bound, until a command succeeds.
await() {
  local what="$1"; shift
  for _ in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "screenshots: $what did not happen" >&2
  exit 1
}

echo "== A database big enough for gbak to talk a while (2,500,000 rows)"
server="$work/zop"
mkdir -p "$server" "$work/copias"
export FABRANO_REGISTRY="$work/registry"   # the real gbak is found on PATH: no installation is registered
{
  echo "CREATE DATABASE '$server/CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'masterkey';"
  for table in CLIENTES FORNECEDORES PRODUTOS PEDIDOS ITENS_PEDIDO NOTAS_FISCAIS ESTOQUE CAIXA \
               CONTAS_RECEBER CONTAS_PAGAR; do
    echo "CREATE TABLE $table (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), VALOR NUMERIC(12,2));"
    echo "INSERT INTO $table VALUES (1, '$table 1', 10.5);"
  done
  echo "CREATE TABLE MOVIMENTOS (ID INTEGER NOT NULL PRIMARY KEY, HISTORICO VARCHAR(80), VALOR NUMERIC(12,2), DATA DATE);"
  echo "COMMIT;"
  echo "SET TERM ^ ;"
  echo "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2500000) DO BEGIN"
  echo "  INSERT INTO MOVIMENTOS VALUES (:I, 'Lancamento ' || :I, :I * 1.5, DATE '2026-01-01' + MOD(:I, 365));"
  echo "  I = I + 1; END END^"
  echo "SET TERM ; ^"
  echo "COMMIT;"
} > "$work/create.sql"
isql-fb -q -i "$work/create.sql"
cat > "$server/zopdatasources.ini" <<INI
[DataSources]
CORVANTA=$server/CORVANTA.FDB, DBTYPE=FIREBIRD, USER=SYSDBA
VENDARIS=$server/VENDARIS.FDB, DBTYPE=FIREBIRD, USER=SYSDBA
INI
settings() {  # settings() BD VERBOSE BACKTIME
  cat > "$work/config.ini" <<INI
[Settings]
BROKERDIR=$server/
BD=$1
DESTINO=$work/copias/$1.GBK
ARMAZENAR=3
BACKOK=1
BACKTIME=$3
BACKTIME_F=$3
INTERVALO=02:00
VERBOSE=$2
INI
}

echo "== The desktop: Xvfb 1280x800, openbox, trayer"
# Xvfb picks a free display and writes its number once it is ready.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 60 number <&3
export DISPLAY=":$number"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
openbox >/dev/null 2>&1 &
pids+=($!)
await "openbox" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
xsetroot -solid '#3a6e8f'   # a desktop's colour rather than black
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
       --transparent false --tint 0xd0d0d0 >/dev/null 2>&1 &
pids+=($!)
await "trayer" sh -c "xdotool search --name '^panel$'"
panel="$(xdotool search --name '^panel$' | head -n 1)"

shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
client_origin() {  # the window's client area on the screen: sets X and Y
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "X=" $NF} /Absolute upper-left Y/{print "Y=" $NF}')"
}
click_in() {  # click_in WINDOW x y: a click at a point of the window's client area
  client_origin "$1"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
start_program() {  # start_program [clock]: the tray application, once its icon stands in the tray
  env ${1:+FABRANO_NOW="$1"} "$tool" --config "$work/config.ini" >>"$work/program.log" 2>&1 &
  program=$!
  pids+=($program)
  await "the tray icon" sh -c "xwininfo -tree -id $panel | grep -q fabrano-backup"
  eval "$(xwininfo -id "$panel" | awk '/Absolute upper-left X/{print "px=" $NF} /Absolute upper-left Y/{print "py=" $NF} /Width/{print "pw=" $NF} /Height/{print "ph=" $NF}')"
  icon_x=$((px + pw / 2)); icon_y=$((py + ph / 2))
}
tray_menu() { xdotool mousemove "$icon_x" "$icon_y" click 3; sleep 0.5; }
result_changes() {  # waits until the run's result file is rewritten
  local before; before="$(stat -c %Y.%s "$work/config.last.ini" 2>/dev/null || echo none)"
  "$@"
  await "the run's end" sh -c "[ \"\$(stat -c %Y.%s '$work/config.last.ini' 2>/dev/null || echo none)\" != '$before' ]"
}

echo "== A day at the office"
settings CORVANTA 0 03:00
start_program "2026-12-16 10:00:00"
tray_menu
shot 1-tray-menu
xdotool key Down Down Return   # "Configurar"
form="$(xdotool search --sync --onlyvisible --name '^Ferramenta de Backup 1.0$' | head -n 1)"
sleep 0.5
shot 2-settings-window

click_in "$form" 427 72         # the destination picker
picker="$(xdotool search --sync --onlyvisible --name '^Salvar como$' | head -n 1)"
sleep 0.5
shot 3-destination-picker
xdotool key Escape
xdotool search --sync --onlyvisible --name '^Ferramenta de Backup 1.0$' >/dev/null

# "Executar Agora" in the window: the busy indicator at the lower right while gbak runs.
run_and_shoot_indicator() { click_in "$form" 225 156; sleep 1; shot 4-busy-indicator; }
result_changes run_and_shoot_indicator

# "Verbose", saved (a run goes by the saved settings), then "Executar Agora": the progress window
# with gbak's lines, and the tray's menu opened over it while the backup goes on.
click_in "$form" 368 120
click_in "$form" 325 156        # "Salvar"
await "the window to go back to the tray" sh -c "! xdotool search --onlyvisible --name '^Ferramenta de Backup 1.0'"
tray_menu
xdotool key Down Down Return   # "Configurar"
form="$(xdotool search --sync --onlyvisible --name '^Ferramenta de Backup 1.0$' | head -n 1)"
run_and_shoot_progress() {
  click_in "$form" 225 156
  xdotool search --sync --onlyvisible --name '^Backup$' >/dev/null
  sleep 1.5
  shot 5-progress-window
  tray_menu
  shot 6-tray-menu-during-a-run
  xdotool key Escape
}
result_changes run_and_shoot_progress
click_in "$form" 400 156        # "Cancelar": the window goes back to the tray
xdotool mousemove "$icon_x" "$icon_y"
sleep 2
shot 7-tray-hint
kill "$program"
wait "$program" 2>/dev/null || true

echo "== A scheduled run at 03:00 of a database that is not there"
settings VENDARIS 1 03:00
start_program "2026-12-16 02:59:56"
xdotool search --sync --onlyvisible --name '^Ferramenta de Backup$' >/dev/null
sleep 1
shot 8-failed-scheduled-run
xdotool key Return               # the box is answered: its progress window goes with it
await "the failed run's window to go" sh -c "! xdotool search --onlyvisible --name '^Backup$'"
xdotool mousemove "$icon_x" "$icon_y" mousemove $((icon_x - 2)) "$icon_y"
sleep 2
shot 9-tray-hint-after-the-failure
tray_menu
xdotool key Down Down Down Return   # "Histórico"
xdotool search --sync --onlyvisible --name '^Hist.*rico de backups$' >/dev/null
sleep 0.5
shot 10-history-window
echo "program messages:"; cat "$work/program.log"
