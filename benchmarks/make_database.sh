#!/usr/bin/env bash
# Makes a Firebird database of about SIZE megabytes (embedded, no server) at PATH, filled with rows
# that the engine cannot compress away. Usage: make_database.sh PATH SIZE-IN-MB
set -euo pipefail
path="$1"
megabytes="$2"
rows=$((megabytes * 1000))
script="$(mktemp)"
trap 'rm -f "$script"' EXIT
cat > "$script" <<SQL
CREATE DATABASE '$path' USER 'SYSDBA' PASSWORD 'x' PAGE_SIZE 8192;
CREATE TABLE MOVIMENTOS (ID INTEGER NOT NULL PRIMARY KEY, HISTORICO VARCHAR(1000));
COMMIT;
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < $rows) DO
  BEGIN
    INSERT INTO MOVIMENTOS VALUES (:I, LPAD('', 1000, UUID_TO_CHAR(GEN_UUID())));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
isql-fb -q -i "$script"
