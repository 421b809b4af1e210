#!/usr/bin/env bash
# The main job on a fresh machine: a sample ERP installation in a temporary folder, two real backups
# of its Firebird database (embedded, no server), what they produced, and a restore of the newest
# backup that shows the rows are there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" >/dev/null
bin="${FABRANO_BUILD_DIR:-$root/build}/bin"
tool="$bin/fabrano-backup"

demo="$(mktemp -d /tmp/fabrano-demo-XXXXXX)"
server="$demo/zop"
mkdir -p "$server/LOGS" "$server/Files/Documentos" "$demo/copias" "$demo/espelho"
export FABRANO_REGISTRY="$demo/registry"   # keeps the demo out of the user's own settings

echo "== Sample installation in $demo"
cat > "$demo/create.sql" <<SQL
CREATE DATABASE '$server/CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'masterkey';
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), CIDADE VARCHAR(40));
CREATE TABLE PEDIDOS (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE INTEGER, VALOR NUMERIC(12,2));
INSERT INTO CLIENTES VALUES (1, 'Padaria Estrela', 'Fabriano');
INSERT INTO CLIENTES VALUES (2, 'Oficina Central', 'Ancona');
INSERT INTO CLIENTES VALUES (3, 'Mercado do Porto', 'Recife');
INSERT INTO PEDIDOS VALUES (10, 1, 150.75);
INSERT INTO PEDIDOS VALUES (11, 2, 89.90);
INSERT INTO PEDIDOS VALUES (12, 3, 1200.00);
COMMIT;
SQL
isql-fb -q -i "$demo/create.sql"
cat > "$server/zopdatasources.ini" <<INI
[DataSources]
CORVANTA=$server/CORVANTA.FDB, DBTYPE=FIREBIRD, USER=SYSDBA, CODEPAGE=WIN1252
INI
cat > "$demo/config.ini" <<INI
[Settings]
BROKERDIR=$server/
BD=CORVANTA
DESTINO=$demo/copias/CORVANTA.GBK,$demo/espelho/CORVANTA.GBK
ARMAZENAR=3
PACKBSE=0
INI
cat "$demo/config.ini"

# Two runs a minute apart on the program's clock, so that their stamps differ without waiting.
for now in "$(date -d '-1 minute' '+%Y-%m-%d %H:%M:%S')" "$(date '+%Y-%m-%d %H:%M:%S')"; do
  echo "== fabrano-backup --run-now (clock at $now)"
  FABRANO_NOW="$now" "$tool" --config "$demo/config.ini" --run-now
  echo "exit code $?"
done

echo "== What the runs produced"
ls -l "$demo/copias" "$demo/espelho"
grep -E 'LASTBACK' "$demo/config.ini"

newest="$(ls "$demo/copias"/*.GBK | sort | tail -n 1)"
echo "== Restoring $newest"
gbak -c -user SYSDBA "$newest" "$demo/restored.fdb"
echo "SELECT C.ID, C.NOME, P.VALOR FROM CLIENTES C JOIN PEDIDOS P ON P.CLIENTE = C.ID ORDER BY C.ID;" |
  isql-fb -q "$demo/restored.fdb" -user SYSDBA

echo "== A third run, compressed into a ZIP archive with the application server's files"
mkdir -p "$server/LOGS/2026" "$server/Files/Documentos"
echo "servidor iniciado" > "$server/LOGS/zop.log"
echo "log do mes" > "$server/LOGS/2026/dezembro.log"
echo "1042" > "$server/counters.qel"
echo "contrato" > "$server/Files/Documentos/contrato.txt"
mkdir -p "$FABRANO_REGISTRY"
cat > "$FABRANO_REGISTRY/HKEY_CURRENT_USER.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\SOFTWARE\Corvanta\Broker]
"Porta"=dword:00000bb8

[HKEY_CURRENT_USER\SOFTWARE\Quendrel\Velta]
"Servidor"="$server"
REG
# This run also proves its backup before publishing it: restored in a scratch folder, it passes
# before it takes its name and goes into the archive with the server's files.
sed -i 's/^PACKBSE=0$/PACKBSE=1\nPACKLOG=1\nTESTARESTAURO=1/' "$demo/config.ini"
# The application server's stand-in hears the tool before and after it takes the server's files.
"$bin/zop-server-sim" > "$demo/server.log" &
simulator=$!
sleep 1
FABRANO_NOW="$(date -d '+1 minute' '+%Y-%m-%d %H:%M:%S')" "$tool" --config "$demo/config.ini" --run-now
kill "$simulator"; wait "$simulator" 2>/dev/null || true
echo "-- what the application server heard:"
cat "$demo/server.log"
archive="$(ls "$demo/copias"/*.ZIP | tail -n 1)"
echo "-- $archive:"
unzip -l "$archive"
echo "== fabrano-backup --status: the runs, their restore drills, and a verdict for monitoring"
FABRANO_NOW="$(date -d '+2 minute' '+%Y-%m-%d %H:%M:%S')" "$tool" --config "$demo/config.ini" --status ||
  echo "exit code $?"
echo "== Done: everything is in $demo"
