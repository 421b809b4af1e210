#!/usr/bin/env bash
# The Windows build at work under Wine, in a Wine prefix of its own: a sample installation whose
# database server is registered under the Firebird key with a stand-in gbak.exe (no Windows
# Firebird here), a backup packed into a numbered ZIP, then a CAB with the application server's
# files while zop-server-sim.exe listens on the shared block ZOP_IPC_SHAREDDATA_1; the archives are
# then tested with unzip -t and cabextract -t.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_WINDOWS_BUILD_DIR:-$root/build-windows}"
"$root/scripts/build-windows.sh" >/dev/null
bin="$build/bin"

demo="$(mktemp -d /tmp/fabrano-windows-demo-XXXXXX)"
source "$root/scripts/windows-sample.sh"
echo "== A Wine prefix of the demo's own in $demo/wineprefix"
wine_prefix "$demo/wineprefix"
sample_installation "$demo" "$bin"

server="$demo/zop"
mkdir -p "$server/LOGS" "$server/Files/Documentos" "$demo/copias" "$demo/espelho"
echo "servidor iniciado" > "$server/LOGS/zop.log"
echo "1042" > "$server/counters.qel"
echo "contrato" > "$server/Files/Documentos/contrato.txt"
# Values of each kind under the key the server's files take along as an export.
key='HKCU\SOFTWARE\Corvanta\Broker'
wine reg add "$key" /v Porta /t REG_DWORD /d 3000 /f >/dev/null
wine reg add "$key" /v Pasta /d 'C:\zop\"dados"' /f >/dev/null
wine reg add "$key" /v Chave /t REG_BINARY /d 0102ff /f >/dev/null
wine reg add "$key" /v Lista /t REG_MULTI_SZ /d 'a\0b' /f >/dev/null
wine reg add "$key" /v Caminho /t REG_EXPAND_SZ /d '%SystemRoot%\zop' /f >/dev/null
write_config() {
  printf '[Settings]\r\nBROKERDIR=%s\r\nBD=CORVANTA\r\nDESTINO=%s,%s\r\nARMAZENAR=3\r\n%s' \
    "$(win "$server/")" "$(win "$demo/copias/CORVANTA.GBK")" "$(win "$demo/espelho/CORVANTA.GBK")" "$1" \
    > "$demo/config.ini"
}

echo "== fabrano-backup.exe --run-now, packed into a ZIP"
write_config $'PACKBSE=1\r\n'
FABRANO_NOW="$(date -d '-1 minute' '+%Y-%m-%d %H:%M:%S')" wine "$bin/fabrano-backup.exe" \
  --config "$(win "$demo/config.ini")" --run-now
echo "exit code $?"

echo "== fabrano-backup.exe --run-now, a CAB with the server's files, the server told before and after"
write_config $'PACKBSE=1\r\nPACKCAB=1\r\nPACKLOG=1\r\n'
wine "$bin/zop-server-sim.exe" > "$demo/server.log" &
simulator=$!
until grep -q registered "$demo/server.log" 2>/dev/null; do sleep 0.2; done
wine "$bin/fabrano-backup.exe" --config "$(win "$demo/config.ini")" --run-now
echo "exit code $?"
kill "$simulator"; wait "$simulator" 2>/dev/null || true
echo "-- what the application server heard:"
cat "$demo/server.log"

echo "== What the runs produced"
ls -l "$demo/copias" "$demo/espelho"
echo "-- the stand-in gbak.exe was given:"
cat "$demo/fb/bin/arguments"
for zip in "$demo"/copias/*.ZIP; do unzip -t "$zip"; done
for cab in "$demo"/copias/*.CAB; do cabextract -t "$cab"; done

echo "== The export the cabinet carries, beside the registry editor's own export of the same key"
cabextract -q -F corvanta.reg -d "$demo/export" "$demo"/copias/*.CAB
wine regedit /e "$(win "$demo/regedit.reg")" 'HKEY_CURRENT_USER\SOFTWARE\Corvanta'
iconv -f UTF-16 -t UTF-8 "$demo/regedit.reg" | sed '1s/^\xef\xbb\xbf//' > "$demo/regedit-utf8.reg"
diff "$demo/export/corvanta.reg" "$demo/regedit-utf8.reg" || true
wineserver --kill
echo "== Done: everything is in $demo"
