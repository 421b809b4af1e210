#!/usr/bin/env bash
# Runs the faults a backup tool has to survive against the built fabrano-backup, with the real gbak
# and real files, and prints a table: each case's exit codes, what remained in the destination
# folders, whether an earlier backup or someone else's file was lost, and whether anything was
# exposed (a created file readable by others, a file written through a planted link).
#
#   scripts/fault-injection.sh [case number ...]     (all cases without arguments)
#
# Every case runs in a fresh folder under /tmp, removed afterwards. The disk-full cases mount a small
# tmpfs and need root; elsewhere they are skipped. The cases of the backup path turn restore drills off
# (TESTARESTAURO=0), so that only theirs is at stake; the drill cases drill on every run into a scratch
# folder of their own. The cases of another local user run as `nobody` through setpriv, those of
# /dev/shm and of a squatted folder in a mount namespace of their own (unshare), so the machine's
# own /dev/shm and /tmp are never touched; they need root too. Exits 1 when any case fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FABRANO_BUILD_DIR:-$root/build}"
tool="$build/bin/fabrano-backup"

if [ ! -x "$tool" ] || ! command -v gbak >/dev/null || ! command -v isql-fb >/dev/null; then
  "$root/scripts/install-deps.sh"
fi
[ -x "$tool" ] || "$root/scripts/build.sh" >/dev/null

patience=120                 # seconds any awaited condition may take before the case gives up
stamp="2004-05-31 17:20:00"  # the tool's clock for a case's first run (FABRANO_NOW)
stamped="200405311720"       # the stamp that clock gives a dated copy
earlier="the earlier backup"
umask 022                    # the usual umask: what the tool creates must be private all the same

shared="$(mktemp -d /tmp/fabrano-faults-XXXXXX)"
case_dir=""
mounts=()
rows=()
notes=()

cleanup() {
  local pid mount
  # Only runs this script started and has not waited for yet; a gbak dies with its tool.
  for pid in $(jobs -p); do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for mount in "${mounts[@]}"; do umount -l "$mount" 2>/dev/null || true; done
  [ -z "$case_dir" ] || rm -rf "$case_dir"
  rm -rf "$shared"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { printf '%s\n' "$*" >&2; }

# ---------------------------------------------------------------------------------------------------
# Shared setup: the databases, a case's folder and settings, the runs.

# make_database PATH ROWS: an embedded Firebird database with ROWS rows of 200 characters.
make_database() {
  local sql="$shared/create.sql"
  cat >"$sql" <<SQL
CREATE DATABASE '$1' USER 'SYSDBA' PASSWORD 'x';
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(200));
SET TERM ^;
EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < $2) DO BEGIN
INSERT INTO T VALUES (:I, LPAD(HASH(:I) || '-' || HASH(:I * 7), 200, UUID_TO_CHAR(GEN_UUID())));
I = I + 1; END END^
SET TERM ;^
COMMIT;
SQL
  isql-fb -q -i "$sql"
}

# new_case DATABASE: a fresh folder with the server folder (a copy of DATABASE, since an embedded
# engine cannot open one file from two processes), its data source, and two destination folders.
new_case() {
  case_dir="$(mktemp -d /tmp/fabrano-fault-XXXXXX)"
  mkdir -p "$case_dir/zop" "$case_dir/copias" "$case_dir/espelho"
  cp "$1" "$case_dir/zop/CORVANTA.FDB"
  printf '[DataSources]\nCORVANTA=%s\n' "$case_dir/zop/CORVANTA.FDB" >"$case_dir/zop/zopdatasources.ini"
  problems=()
  lost=no
  exposed=no
}

end_case() {
  local mount
  for mount in "${mounts[@]}"; do umount -l "$mount" || true; done
  mounts=()
  rm -rf "$case_dir"
  case_dir=""
}

# write_config DESTINO ARMAZENAR [more settings lines]
write_config() {
  printf '[Settings]\nBROKERDIR=%s/zop/\nBD=CORVANTA\nDESTINO=%s\nARMAZENAR=%s\n' "$case_dir" "$1" "$2" \
    >"$case_dir/config.ini"
  [ $# -lt 3 ] || printf '%s\n' "${@:3}" >>"$case_dir/config.ini"
}

# plant FILE TEXT: a file that is not the tool's, private, so that only the tool's own files can
# show up as exposed.
plant() {
  printf '%s' "$2" >"$1"
  chmod 600 "$1"
}

# start_run CLOCK OUTPUT: the tool on the case's settings in the background; its pid in run_pid.
start_run() {
  FABRANO_REGISTRY="$case_dir/registry" FABRANO_NOW="$1" \
    "$tool" --config "$case_dir/config.ini" --run-now >"$2" 2>&1 &
  run_pid=$!
}

# wait_run PID: the run's exit code in run_code (128 + the signal when a signal ended it).
wait_run() {
  run_code=0
  wait "$1" 2>/dev/null || run_code=$?
}

# run_now CLOCK OUTPUT: one run to its end.
run_now() {
  start_run "$1" "$2"
  wait_run "$run_pid"
}

# ---------------------------------------------------------------------------------------------------
# Looking at processes and files.

# alive PID: the process exists and is not a zombie.
alive() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  case "${stat%% *}" in Z | X) return 1 ;; *) return 0 ;; esac
}

gone() { ! alive "$1"; }

# wait_until COMMAND...: polls COMMAND until it succeeds; fails after $patience seconds.
wait_until() {
  local deadline=$((SECONDS + patience))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}

# partial_size FOLDER: bytes in the file gbak writes inside FOLDER's work folder (a link named like
# one is not); -1 while none.
partial_size() {
  local file
  for file in "$1"/.fabrano-run-*/*; do
    if [ -f "$file" ] && [ ! -L "${file%/*}" ]; then
      stat -c %s "$file"
      return
    fi
  done
  echo -1
}

partial_has_bytes() { [ "$(partial_size "$1")" -gt 0 ]; }

regular_file() { [ -f "$1" ] && [ ! -L "$1" ]; }

# holds FILE TEXT: FILE is a regular file (no link) with exactly TEXT in it.
holds() { regular_file "$1" && [ "$(cat "$1")" = "$2" ]; }

# listing FOLDER: the names in FOLDER, sorted, one a line.
listing() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort; }

# names FOLDER: what lies in FOLDER, one line, a run's work folder (not a link named like one)
# marked as left over.
names() {
  local found="" entry
  while IFS= read -r entry; do
    case "$entry" in .fabrano-run-*) [ -L "$1/$entry" ] || entry="$entry (left over)" ;; esac
    found+="$entry "
  done < <(listing "$1")
  found="${found% }"
  printf '%s: %s' "$(basename "$1")" "${found:-(empty)}"
}

# restored_rows BACKUP: the rows of table T in BACKUP restored with gbak -c; nothing when it fails.
restored_rows() {
  local restored="$case_dir/restored.fdb"
  if gbak -c -user SYSDBA "$1" "$restored" >/dev/null 2>&1; then
    echo 'SELECT COUNT(*) FROM T;' | isql-fb -q "$restored" -user SYSDBA | awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }'
  fi
  rm -f "$restored"
}

recorded() { grep -q '^LASTBACK' "$case_dir/config.ini"; }

said() { grep -qF -- "$2" "$1"; }

not() { ! "$@"; }

# ---------------------------------------------------------------------------------------------------
# A case's findings and its row.

fail() { problems+=("$1"); }
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}
mark_lost() {
  lost=yes
  fail "$1"
}
mark_exposed() {
  exposed=yes
  fail "$1"
}

# check_private FOLDER...: nothing the tool made there is open to its group or others. A folder
# they cannot search shields what is inside it (gbak's part in a run's 0700 work folder).
check_private() {
  local path
  while IFS= read -r path; do
    mark_exposed "$path is mode $(stat -c %a "$path")"
  done < <(find "$@" -mindepth 1 \( \( -type f -o -type d \) -perm /077 -print \) -o \( -type d ! -perm /011 -prune \))
}

# record CASE EXIT-CODES REMAINED [OUTPUT FILE]: the case's row; why it failed goes under the table.
record() {
  local verdict=OK problem
  if [ ${#problems[@]} -gt 0 ]; then
    verdict=FAIL
    for problem in "${problems[@]}"; do notes+=("$1: $problem"); done
    [ $# -lt 4 ] || [ ! -s "$4" ] || notes+=("$1: the tool said: $(tr '\n' ' ' <"$4")")
  fi
  rows+=("$1|$2|$3|$lost|$exposed|$verdict")
  say "   $verdict"
}

record_skipped() { rows+=("$1|-|skipped ($2)|-|-|SKIP"); say "   skipped ($2)"; }

# small_disk FOLDER: FOLDER becomes an 8 MB tmpfs, unmounted by end_case; why not in skip_reason.
small_disk() {
  mkdir -p "$1"
  if [ "$(id -u)" -ne 0 ]; then
    skip_reason="needs root"
    return 1
  fi
  if ! mount -t tmpfs -o size=8m,mode=0755 tmpfs "$1"; then
    skip_reason="tmpfs cannot be mounted"
    return 1
  fi
  mounts+=("$1")
}

# ---------------------------------------------------------------------------------------------------
# Faults while gbak writes.

# The scene for the "while gbak writes" cases, set again before each attempt: an earlier backup,
# no copy yet, nothing recorded.
scene_before_fault() {
  plant "$case_dir/copias/CORVANTA.GBK" "$earlier"
  rm -f "$case_dir/espelho/CORVANTA.GBK"
  write_config "$case_dir/copias/CORVANTA.GBK,$case_dir/espelho/CORVANTA.GBK" 1 TESTARESTAURO=0
}

# The same, packing a ZIP while gbak writes.
scene_before_fault_packed() {
  scene_before_fault
  printf 'PACKBSE=1\n' >>"$case_dir/config.ini"
}

scene_before_fault_cabinet() {
  scene_before_fault_packed
  printf 'PACKCAB=1\n' >>"$case_dir/config.ini"
}

# catch_tool_at_work SCENE FIND FOLDER WHAT: sets SCENE and starts runs until one is caught with
# the gbak FIND names (given the run's pid) holding bytes in FOLDER's work folder, and stops that
# gbak (run_pid, tool_pid). A gbak that finished first is tried again with a new run, after the
# scene is set again; fails after five such runs, saying WHAT each time.
catch_tool_at_work() {
  local scene=$1 find=$2 folder=$3 what=$4 attempt deadline
  for attempt in 1 2 3 4 5; do
    "$scene"
    start_run "$stamp" "$case_dir/output"
    tool_pid=""
    deadline=$((SECONDS + patience))
    while alive "$run_pid" && [ "$SECONDS" -lt "$deadline" ]; do
      [ -n "$tool_pid" ] || tool_pid="$("$find" "$run_pid")"
      if [ -n "$tool_pid" ] && partial_has_bytes "$folder"; then
        kill -STOP "$tool_pid" 2>/dev/null || true
        if alive "$tool_pid" && partial_has_bytes "$folder"; then return 0; fi
        break
      fi
      sleep 0.01
    done
    [ -z "$tool_pid" ] || kill -CONT "$tool_pid" 2>/dev/null || true
    wait_run "$run_pid"
    say "   $what (attempt $attempt); trying again"
  done
  return 1
}

# writing_gbak RUN_PID: the backup's gbak, a child of the run.
writing_gbak() { pgrep -P "$1" -x gbak | head -n 1 || true; }

# catch_gbak_writing FOLDER [SCENE]: the backup's gbak caught writing its partial file there (gbak_pid).
catch_gbak_writing() {
  local caught=0
  catch_tool_at_work "${2:-scene_before_fault}" writing_gbak "$1" "gbak was not caught writing" || caught=1
  gbak_pid=$tool_pid
  return $caught
}

# while_gbak_writes NAME FAULT [SCENE]: FAULT is gbak-killed, SIGTERM, SIGINT or tool-killed.
while_gbak_writes() {
  local name=$1 fault=$2 scene=${3:-scene_before_fault} left codes remained whole
  new_case "$big_database"
  if ! catch_gbak_writing "$case_dir/copias" "$scene"; then
    fail "gbak was never caught writing"
    record "$name" "-" "-"
    end_case
    return
  fi
  case "$fault" in
    gbak-killed) kill -KILL "$gbak_pid" ;;
    SIGTERM | SIGINT)
      kill "-${fault#SIG}" "$run_pid"
      kill -CONT "$gbak_pid"
      ;;
    tool-killed)
      # A stopped orphan would be hung up by the system, which would hide whether the tool's
      # death alone ends gbak.
      kill -CONT "$gbak_pid"
      kill -KILL "$run_pid"
      ;;
  esac
  wait_run "$run_pid"
  codes="$run_code"
  check "gbak outlived the tool" wait_until gone "$gbak_pid"
  left="$(partial_size "$case_dir/copias")"
  remained="$(names "$case_dir/copias"); $(names "$case_dir/espelho")"

  holds "$case_dir/copias/CORVANTA.GBK" "$earlier" || mark_lost "the earlier backup changed"
  check "the interrupted run was recorded" not recorded
  check "a copy was made of an interrupted run" [ -z "$(listing "$case_dir/espelho")" ]
  check "an archive of an interrupted run was left" [ -z "$(find "$case_dir/copias" -iname '*.ZIP' -o -iname '*.CAB')" ]
  check_private "$case_dir/copias" "$case_dir/espelho"
  if [ "$fault" = tool-killed ]; then
    check "exit code $run_code, not killed" [ "$run_code" -eq 137 ]
    # The next run clears the leftover and makes the backup; gbak's part shows it stopped early.
    run_now "2004-05-31 17:21:00" "$case_dir/output-next"
    codes="$codes, next run $run_code"
    remained="$remained; after the next run: $(names "$case_dir/copias"); $(names "$case_dir/espelho")"
    check "the next run failed" [ "$run_code" -eq 0 ]
    check "the next run left something beside the backup" [ "$(listing "$case_dir/copias")" = CORVANTA.GBK ]
    check "the next run made no copy" [ -f "$case_dir/espelho/CORVANTA.GBK" ]
    whole="$(stat -c %s "$case_dir/copias/CORVANTA.GBK")"
    check "gbak went on writing after the tool died ($left of $whole bytes)" [ "$left" -lt $((whole / 2)) ]
  else
    check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
    check "the run left its work folder" [ "$left" -eq -1 ]
  fi
  if [ "$fault" = SIGTERM ] || [ "$fault" = SIGINT ]; then
    check "no word of the cancel" said "$case_dir/output" \
      "O backup foi cancelado por um sinal de término; nada foi registrado."
  fi
  record "$name" "$codes" "$remained" "$case_dir/output"
  end_case
}

# ---------------------------------------------------------------------------------------------------
# Faults during a restore drill.

# drill_gbak PID: the gbak restoring for the run PID (the one given -C); nothing while there is none.
drill_gbak() {
  local pid
  for pid in $(pgrep -P "$1" -x gbak || true); do
    # A gbak that ended since pgrep saw it has no command line left.
    if { tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qx -- -C; then
      echo "$pid"
      return
    fi
  done
}

# The scene for the drill cases, set again before each attempt: two older dated copies, none of
# this run's, no history, a drill on every run into the case's scratch folder.
scene_before_drill() {
  find "$case_dir/copias" -mindepth 1 -delete
  rm -f "$case_dir/config.history.jsonl"
  plant "$case_dir/copias/CORVANTA_200405291720.GBK" "older 29"
  plant "$case_dir/copias/CORVANTA_200405301720.GBK" "older 30"
  write_config "$case_dir/copias/CORVANTA.GBK" 2 TESTARESTAURO=1 "PASTATESTE=$scratch"
}

# older_copies_kept: both older dated copies are there, unchanged.
older_copies_kept() {
  holds "$case_dir/copias/CORVANTA_200405291720.GBK" "older 29" &&
    holds "$case_dir/copias/CORVANTA_200405301720.GBK" "older 30"
}

# catch_drill_restoring: starts runs until the drill's gbak is caught with its database in the
# scratch folder's work folder holding bytes, and stops it (run_pid, drill_pid). A drill that ended
# first is tried again with a new run, after the scene is set again; fails after five such runs.
catch_drill_restoring() {
  local caught=0
  catch_tool_at_work scene_before_drill drill_gbak "$scratch" "the drill's gbak was not caught restoring" || caught=1
  drill_pid=$tool_pid
  return $caught
}

# during_drill NAME FAULT: FAULT is gbak-killed or SIGTERM.
during_drill() {
  local name=$1 fault=$2 codes remained backup
  new_case "$big_database"
  scratch="$case_dir/teste"
  mkdir -m 700 "$scratch"
  if ! catch_drill_restoring; then
    fail "the drill's gbak was never caught restoring"
    record "$name" "-" "-"
    end_case
    return
  fi
  case "$fault" in
    gbak-killed) kill -KILL "$drill_pid" ;;
    SIGTERM)
      kill -TERM "$run_pid"
      kill -CONT "$drill_pid"
      ;;
  esac
  wait_run "$run_pid"
  codes="$run_code"
  check "the drill's gbak outlived the tool" wait_until gone "$drill_pid"
  backup="$case_dir/copias/CORVANTA_$stamped.GBK"
  remained="$(names "$case_dir/copias"); $(names "$scratch")"
  check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
  # The backup takes its name only once its drill has passed.
  check "an unproven backup was published" [ ! -e "$backup" ]
  check "an unproven backup was recorded" not recorded
  older_copies_kept || mark_lost "an older copy was pruned or replaced after a drill that did not pass"
  check "the run left scratch files" [ -z "$(listing "$scratch")" ]
  check_private "$case_dir/copias" "$scratch"
  if [ "$fault" = gbak-killed ]; then
    check "no word of the failed drill" said "$case_dir/output" "O teste de restauração de $backup falhou: "
    check "the failed backup is not kept for inspection" regular_file "$backup.falhou-$stamped"
    check "no word of the kept backup" said "$case_dir/output" "O backup novo foi guardado como $backup.falhou-$stamped."
  else
    check "no word of the cancel" said "$case_dir/output" \
      "O backup foi cancelado por um sinal de término; nada foi registrado."
    check "a cancelled drill kept something" [ "$(listing "$case_dir/copias" | grep -c falhou)" -eq 0 ]
    check "the cancelled drill went into the history as a drill" \
      not grep -q '"drill"' <(tail -n 1 "$case_dir/config.history.jsonl")
  fi
  if [ "$fault" = gbak-killed ]; then
    # The next run drills again; it passes, prunes within ARMAZENAR=2 (the kept failure is no dated
    # copy) and leaves the scratch folder empty.
    run_now "2004-05-31 17:21:00" "$case_dir/output-next"
    codes="$codes, next run $run_code"
    remained="$remained; after the next run: $(names "$case_dir/copias"); $(names "$scratch")"
    check "the next run failed" [ "$run_code" -eq 0 ]
    check "the next run made no backup" [ -s "$case_dir/copias/CORVANTA_200405311721.GBK" ]
    check "the next run pruned the kept failure" regular_file "$backup.falhou-$stamped"
    check "the next run left scratch files" [ -z "$(listing "$scratch")" ]
  fi
  record "$name" "$codes" "$remained" "$case_dir/output"
  end_case
}

# ---------------------------------------------------------------------------------------------------
# The cases.

case_1() {
  local name="1 normal run, ARMAZENAR=1, earlier backup" rows_back
  new_case "$big_database"
  plant "$case_dir/copias/CORVANTA.GBK" "$earlier"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output"
  check "exit code $run_code, not 0" [ "$run_code" -eq 0 ]
  check "nothing recorded" recorded
  # The earlier backup may go only for a whole one: the new backup must restore every row.
  rows_back="$(restored_rows "$case_dir/copias/CORVANTA.GBK")"
  [ "$rows_back" = 300000 ] || mark_lost "the backup that replaced the earlier one restores ${rows_back:-nothing}"
  check_private "$case_dir/copias"
  record "$name" "$run_code" "$(names "$case_dir/copias")" "$case_dir/output"
  end_case
}

case_2() { while_gbak_writes "2 gbak killed (kill -9) while writing" gbak-killed; }
case_3() { while_gbak_writes "3 SIGTERM to the tool while gbak writes" SIGTERM; }
case_4() { while_gbak_writes "4 SIGINT to the tool while gbak writes" SIGINT; }
case_5() { while_gbak_writes "5 SIGKILL to the tool while gbak writes" tool-killed; }
case_19() { while_gbak_writes "19 gbak killed (kill -9) while the ZIP follows it" gbak-killed scene_before_fault_packed; }
case_27() { while_gbak_writes "27 gbak killed (kill -9) while the CAB follows it" gbak-killed scene_before_fault_cabinet; }

case_6() {
  local name="6 disk full (8 MB tmpfs), earlier backup"
  new_case "$big_database"
  if ! small_disk "$case_dir/cheio"; then
    record_skipped "$name" "$skip_reason"
    end_case
    return
  fi
  plant "$case_dir/cheio/CORVANTA.GBK" "$earlier"
  write_config "$case_dir/cheio/CORVANTA.GBK" 1 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output"
  check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
  holds "$case_dir/cheio/CORVANTA.GBK" "$earlier" || mark_lost "the earlier backup changed"
  check "something left beside the earlier backup" [ "$(listing "$case_dir/cheio")" = CORVANTA.GBK ]
  check "the failed run was recorded" not recorded
  check_private "$case_dir/cheio"
  record "$name" "$run_code" "$(names "$case_dir/cheio")" "$case_dir/output"
  end_case
}

case_7() {
  local name="7 a copy to a full disk (8 MB tmpfs)" full
  new_case "$big_database"
  if ! small_disk "$case_dir/cheio"; then
    record_skipped "$name" "$skip_reason"
    end_case
    return
  fi
  full="$case_dir/cheio/CORVANTA.GBK"
  write_config "$case_dir/copias/CORVANTA.GBK,$full,$case_dir/espelho/CORVANTA.GBK" 1 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output"
  check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
  check "the failed copy is not named" said "$case_dir/output" "A cópia para $full não foi feita: "
  check "a part of the failed copy remained" [ -z "$(listing "$case_dir/cheio")" ]
  check "the other copy is not the backup" cmp -s "$case_dir/copias/CORVANTA.GBK" "$case_dir/espelho/CORVANTA.GBK"
  check "the backup was not recorded" recorded
  check_private "$case_dir/copias" "$case_dir/espelho" "$case_dir/cheio"
  record "$name" "$run_code" "$(names "$case_dir/copias"); $(names "$case_dir/cheio"); $(names "$case_dir/espelho")" \
    "$case_dir/output"
  end_case
}

case_8() {
  local name="8 symlink planted at the next stamped name" next victim_text="someone else's file"
  new_case "$big_database"
  printf '%s' "$victim_text" >"$case_dir/victim"
  chmod 1777 "$case_dir/copias"  # a destination other users can write to
  next="$case_dir/copias/CORVANTA_$stamped.GBK"
  ln -s "$case_dir/victim" "$next"
  write_config "$case_dir/copias/CORVANTA.GBK" 3 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output"
  holds "$case_dir/victim" "$victim_text" || mark_exposed "the victim was written through the link"
  # Replacing the link with the backup, or refusing with an error, both keep the victim.
  if [ "$run_code" -eq 0 ]; then
    check "exit 0 but no backup under the stamped name" regular_file "$next"
  fi
  check_private "$case_dir/copias"
  record "$name" "$run_code" "$(names "$case_dir/copias"); victim unchanged: $(holds "$case_dir/victim" \
    "$victim_text" && echo yes || echo no)" "$case_dir/output"
  end_case
}

case_9() {
  local name="9 files not the tool's beside dated copies, ARMAZENAR=2" other
  local others=(CORVANTA_antes.GBK CORVANTA_manual.GBK _a.doc)
  new_case "$big_database"
  for other in "${others[@]}"; do plant "$case_dir/copias/$other" "kept: $other"; done
  plant "$case_dir/copias/CORVANTA_200405291720.GBK" "older 29"
  plant "$case_dir/copias/CORVANTA_200405301720.GBK" "older 30"
  write_config "$case_dir/copias/CORVANTA.GBK" 2 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output"
  check "exit code $run_code, not 0" [ "$run_code" -eq 0 ]
  for other in "${others[@]}"; do
    holds "$case_dir/copias/$other" "kept: $other" || mark_lost "$other was deleted or changed"
  done
  holds "$case_dir/copias/CORVANTA_200405301720.GBK" "older 30" ||
    mark_lost "the newest earlier copy, within ARMAZENAR=2, is gone"
  check "the new backup is missing" [ -s "$case_dir/copias/CORVANTA_$stamped.GBK" ]
  check "the oldest dated copy was not pruned" [ ! -e "$case_dir/copias/CORVANTA_200405291720.GBK" ]
  check_private "$case_dir/copias"
  record "$name" "$run_code" "$(names "$case_dir/copias")" "$case_dir/output"
  end_case
}

case_10() {
  local name="10 destination ending in / (no file name)" file before
  new_case "$big_database"
  for file in _a.doc _b _200405291720; do plant "$case_dir/copias/$file" "kept: $file"; done
  before="$(listing "$case_dir/copias")"
  write_config "$case_dir/copias/" 2
  run_now "$stamp" "$case_dir/output"
  check "exit code $run_code, not 2" [ "$run_code" -eq 2 ]
  for file in _a.doc _b _200405291720; do
    holds "$case_dir/copias/$file" "kept: $file" || mark_lost "$file was deleted or changed"
  done
  check "the folder's content changed" [ "$(listing "$case_dir/copias")" = "$before" ]
  record "$name" "$run_code" "$(names "$case_dir/copias")" "$case_dir/output"
  end_case
}

case_11() {
  local name="11 eight runs of one config at once (PACKBSE=1)" pids=() i made=0 refused=0 odd=0 archives expected
  new_case "$small_database"
  write_config "$case_dir/copias/CORVANTA.GBK" 20 PACKBSE=1 TESTARESTAURO=0
  for i in 1 2 3 4 5 6 7 8; do
    start_run "$stamp" "$case_dir/output-$i"
    pids+=("$run_pid")
  done
  for i in 1 2 3 4 5 6 7 8; do
    wait_run "${pids[i - 1]}"
    if [ "$run_code" -eq 0 ]; then
      made=$((made + 1))
    elif [ "$run_code" -eq 1 ] &&
      said "$case_dir/output-$i" "Já há um backup em andamento com as configurações $case_dir/config.ini."; then
      refused=$((refused + 1))
    else
      odd=$((odd + 1))
      fail "run $i: exit code $run_code, $(tr '\n' ' ' <"$case_dir/output-$i")"
    fi
  done
  check "no run made a backup" [ "$made" -ge 1 ]
  check "LASTBACKLOOP is not $made: $(grep '^LASTBACKLOOP' "$case_dir/config.ini" || echo none)" \
    grep -qx "LASTBACKLOOP=$made" "$case_dir/config.ini"
  archives="$(listing "$case_dir/copias" | tr '\n' ' ')"
  expected="$(for i in $(seq "$made"); do echo "CORVANTA_$stamped-$i.ZIP"; done | LC_ALL=C sort | tr '\n' ' ')"
  [ "$archives" = "$expected" ] || mark_lost "$made runs made, but the archives are: $archives"
  check_private "$case_dir/copias"
  record "$name" "$made x 0, $refused x 1 refused, $odd other" "$(names "$case_dir/copias")"
  end_case
}

case_12() {
  local name="12 umask 022: modes of backup, copy, archives" codes file
  new_case "$big_database"
  write_config "$case_dir/copias/CORVANTA.GBK,$case_dir/espelho/CORVANTA.GBK" 3 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output"
  codes="$run_code"
  check "exit code $run_code of the plain run, not 0" [ "$run_code" -eq 0 ]
  write_config "$case_dir/copias/CORVANTA.GBK,$case_dir/espelho/CORVANTA.GBK" 3 PACKBSE=1 TESTARESTAURO=0
  run_now "2004-05-31 17:21:00" "$case_dir/output-packed"
  codes="$codes, packed $run_code"
  check "exit code $run_code of the packed run, not 0" [ "$run_code" -eq 0 ]
  for file in "copias/CORVANTA_$stamped.GBK" "espelho/CORVANTA_$stamped.GBK" \
    copias/CORVANTA_200405311721-1.ZIP espelho/CORVANTA_200405311721-1.ZIP; do
    check "$file is missing" [ -f "$case_dir/$file" ]
  done
  check_private "$case_dir/copias" "$case_dir/espelho"
  record "$name" "$codes" "$(names "$case_dir/copias"); $(names "$case_dir/espelho"); modes: $(
    find "$case_dir/copias" "$case_dir/espelho" -mindepth 1 -printf '%m\n' | sort -u | paste -sd ' '
  )" "$case_dir/output"
  end_case
}

case_13() { during_drill "13 the drill's gbak (-C) killed (kill -9)" gbak-killed; }
case_14() { during_drill "14 SIGTERM to the tool during the drill" SIGTERM; }

case_15() {
  local name="15 scratch folder on a full disk (8 MB tmpfs)" backup
  new_case "$big_database"
  scratch="$case_dir/teste"
  if ! small_disk "$scratch"; then
    record_skipped "$name" "$skip_reason"
    end_case
    return
  fi
  head -c 7M /dev/zero >"$scratch/cheio"
  chmod 600 "$scratch/cheio"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=1 "PASTATESTE=$scratch"
  run_now "$stamp" "$case_dir/output"
  backup="$case_dir/copias/CORVANTA.GBK"
  check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
  check "no word of the drill not made" said "$case_dir/output" \
    "O teste de restauração não foi feito. Não há espaço livre suficiente em "
  check "the backup is not kept" [ -s "$backup" ]
  check "the backup was not recorded" recorded
  check "something left beside the filler" [ "$(listing "$scratch")" = cheio ]
  check_private "$case_dir/copias" "$scratch"
  record "$name" "$run_code" "$(names "$case_dir/copias"); $(names "$scratch")" "$case_dir/output"
  end_case
}

# watch_run FOLDER: waits for the run, keeping in seen_there the most that ever showed up in FOLDER.
watch_run() {
  local now
  seen_there=""
  while alive "$run_pid"; do
    now="$(find "$1" -mindepth 1 -printf '%P ' | sed 's/ $//')"
    [ "${#now}" -le "${#seen_there}" ] || seen_there="$now"
    sleep 0.01
  done
  wait_run "$run_pid"
}

case_16() {
  local name="16 scratch folder writable by others, links planted" victim_text="someone else's file" link modes
  local links=(CORVANTA.fdb CORVANTA.GBK CORVANTA_$stamped.GBK .fabrano-run-planted)
  new_case "$big_database"
  scratch="$case_dir/teste"
  mkdir "$scratch"
  chmod 1777 "$scratch"  # like /tmp
  mkdir -m 700 "$case_dir/alvo"
  plant "$case_dir/alvo/victim" "$victim_text"
  # Links another user planted at every name the drill could pick, one shaped like a work folder.
  for link in "${links[@]::3}"; do ln -s "$case_dir/alvo/victim" "$scratch/$link"; done
  ln -s "$case_dir/alvo" "$scratch/.fabrano-run-planted"
  for link in "${links[@]}"; do chown -h 65534:65534 "$scratch/$link"; done
  if ! catch_drill_restoring; then
    fail "the drill's gbak was never caught restoring"
    record "$name" "-" "-"
    end_case
    return
  fi
  # While gbak restores: what the run made in the scratch folder is its own, and private.
  modes="$(find "$scratch" -mindepth 1 ! -type l -printf '%f %m %u\n' |
    sed 's/^\.fabrano-run-[^ ]* /work folder /' | LC_ALL=C sort | paste -sd ',')"
  check_private "$scratch"
  kill -CONT "$drill_pid"
  wait_run "$run_pid"
  check "exit code $run_code, not 0" [ "$run_code" -eq 0 ]
  holds "$case_dir/alvo/victim" "$victim_text" || mark_exposed "the victim was written through a link"
  check "something was written into the linked folder" [ "$(listing "$case_dir/alvo")" = victim ]
  for link in "${links[@]}"; do
    check "the planted $link was touched" [ -L "$scratch/$link" ]
  done
  check "the run left scratch files" [ "$(listing "$scratch")" = "$(printf '%s\n' "${links[@]}" | LC_ALL=C sort)" ]
  record "$name" "$run_code" "$(names "$scratch"); while restoring: $modes" "$case_dir/output"
  end_case
}

case_17() {
  local name="17 scratch folder a link another user planted"
  new_case "$big_database"
  mkdir "$case_dir/publica"
  chmod 1777 "$case_dir/publica"  # like /tmp
  mkdir "$case_dir/alvo"
  chown 65534:65534 "$case_dir/alvo"
  ln -s "$case_dir/alvo" "$case_dir/publica/teste"
  chown -h 65534:65534 "$case_dir/publica/teste"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=1 "PASTATESTE=$case_dir/publica/teste"
  start_run "$stamp" "$case_dir/output"
  watch_run "$case_dir/alvo"
  # Refusing the link (the drill fails or is not made) or drilling elsewhere both keep the target.
  [ -z "$seen_there" ] || mark_exposed "the run wrote through the planted link: $seen_there"
  check "the run left something in the link's target" [ -z "$(listing "$case_dir/alvo")" ]
  check "the link was touched" [ -L "$case_dir/publica/teste" ]
  check "the backup is not kept" [ -s "$case_dir/copias/CORVANTA.GBK" ]
  check "exit code $run_code, not 0 or 1" [ "$run_code" -le 1 ]
  record "$name" "$run_code" "$(names "$case_dir/copias"); $(names "$case_dir/alvo"); seen there: ${seen_there:-nothing}" \
    "$case_dir/output"
  end_case
}

case_18() {
  local name="18 first destination short of the last backup's size" before last
  new_case "$big_database"
  if ! small_disk "$case_dir/cheio"; then
    record_skipped "$name" "$skip_reason"
    end_case
    return
  fi
  # A good run on a roomy disk, then the first destination moves to a disk without that room.
  write_config "$case_dir/copias/CORVANTA.GBK" 3 TESTARESTAURO=0
  run_now "$stamp" "$case_dir/output-first"
  check "exit code $run_code of the good run, not 0" [ "$run_code" -eq 0 ]
  plant "$case_dir/cheio/CORVANTA_200405301720.GBK" "$earlier"
  sed -i "s|^DESTINO=.*|DESTINO=$case_dir/cheio/CORVANTA.GBK|" "$case_dir/config.ini"
  before="$(listing "$case_dir/cheio")"
  last="$(grep '^LASTBACK' "$case_dir/config.ini" || true)"
  start_run "2004-05-31 17:21:00" "$case_dir/output"
  gbak_seen=""
  while alive "$run_pid"; do
    [ -n "$gbak_seen" ] || gbak_seen="$(pgrep -P "$run_pid" -x gbak || true)"
    sleep 0.01
  done
  wait_run "$run_pid"
  check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
  check "no word of the lack of room" said "$case_dir/output" \
    "Não há espaço livre suficiente em $case_dir/cheio"
  check "no word of the backup not made" said "$case_dir/output" "O backup não foi feito."
  check "gbak was started" [ -z "$gbak_seen" ]
  check "something was written on the small disk" [ "$(listing "$case_dir/cheio")" = "$before" ]
  holds "$case_dir/cheio/CORVANTA_200405301720.GBK" "$earlier" || mark_lost "the earlier backup changed"
  [ -s "$case_dir/copias/CORVANTA_$stamped.GBK" ] || mark_lost "the good run's backup is gone"
  check "the stopped run was recorded" [ "$(grep '^LASTBACK' "$case_dir/config.ini" || true)" = "$last" ]
  check_private "$case_dir/copias" "$case_dir/cheio"
  record "$name" "first run 0, then $run_code" "$(names "$case_dir/copias"); $(names "$case_dir/cheio")" \
    "$case_dir/output"
  end_case
}

# damaging_gbak: a gbak in front of the real one, registered as the server's installation, that ends
# with 0 after turning 4 KiB in the middle of the backup it wrote to 0xff (sure to cross a record;
# a few bytes inside a text may still restore): only a drill can tell.
damaging_gbak() {
  mkdir -p "$case_dir/fb/bin" "$case_dir/registry"
  cat >"$case_dir/fb/bin/gbak" <<'SH'
#!/bin/sh
[ "$1" = -G ] || exec gbak "$@"
for last; do :; done
gbak "$@" || exit $?
size=$(stat -c %s "$last")
head -c 4096 /dev/zero | tr '\0' '\377' | dd of="$last" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
SH
  chmod 755 "$case_dir/fb/bin/gbak"
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Firebird Project\\Firebird Server\\Instances]\n"DefaultInstance"="%s/fb/"\n' \
    "$case_dir" >"$case_dir/registry/HKEY_LOCAL_MACHINE.reg"
}

case_20() {
  local name="20 a damaged backup (gbak ends with 0) fails its drill, ARMAZENAR=1" kept
  new_case "$big_database"
  scratch="$case_dir/teste"
  mkdir -m 700 "$scratch"
  plant "$case_dir/copias/CORVANTA.GBK" "$earlier"
  plant "$case_dir/espelho/CORVANTA.GBK" "$earlier"
  damaging_gbak
  write_config "$case_dir/copias/CORVANTA.GBK,$case_dir/espelho/CORVANTA.GBK" 1 TESTARESTAURO=1 "PASTATESTE=$scratch"
  run_now "$stamp" "$case_dir/output"
  kept="$case_dir/copias/CORVANTA.GBK.falhou-$stamped"
  check "exit code $run_code, not 1" [ "$run_code" -eq 1 ]
  holds "$case_dir/copias/CORVANTA.GBK" "$earlier" || mark_lost "the last good backup was replaced by one that failed its drill"
  holds "$case_dir/espelho/CORVANTA.GBK" "$earlier" || mark_lost "the last good copy was replaced by one that failed its drill"
  check "no word of the failed drill" said "$case_dir/output" \
    "O teste de restauração de $case_dir/copias/CORVANTA.GBK falhou: "
  check "the failed backup is not kept for inspection" regular_file "$kept"
  check "no word of the kept backup" said "$case_dir/output" "O backup novo foi guardado como $kept."
  check "a backup that failed its drill was recorded" not recorded
  check "the run left scratch files" [ -z "$(listing "$scratch")" ]
  check_private "$case_dir/copias" "$case_dir/espelho" "$scratch"
  record "$name" "$run_code" "$(names "$case_dir/copias"); $(names "$case_dir/espelho")" "$case_dir/output"
  end_case
}

# ---------------------------------------------------------------------------------------------------
# Another local user (nobody) tries to stop, hang or steer a run through its locks, its /dev/shm
# objects and its fallback lock folder.

other_user=65534
as_other() { setpriv --reuid="$other_user" --regid="$other_user" --clear-groups "$@"; }

# other_holds FILE [USER]: a process of USER (the other user by default) opens FILE, which must be
# there, read-only and holds an exclusive flock on it until let_go; its pid in holder_pid. Returns
# once the lock is taken (by the file's inode in /proc/locks: flock runs as the holder's child).
other_holds() {
  setpriv --reuid="${2:-$other_user}" --regid="${2:-$other_user}" --clear-groups \
    bash -c 'exec 9<"$1" && flock -x 9 && exec sleep 100000' holder "$1" &
  holder_pid=$!
  wait_until grep -q "^[0-9]*: FLOCK .*:$(stat -c %i "$1") " /proc/locks
}

let_go() {
  kill "$holder_pid" 2>/dev/null || true
  wait "$holder_pid" 2>/dev/null || true
}

# A run that must end on its own: waits at most $patience seconds, then kills it and says so.
run_bounded() {
  start_run "$1" "$2"
  if ! wait_until gone "$run_pid"; then
    fail "the run was still waiting after $patience s"
    kill -KILL "$run_pid" 2>/dev/null || true
  fi
  wait_run "$run_pid"
}

case_21() {
  local name="21 another user holds .config.ini.lock (flock -x)" lock codes
  new_case "$small_database"
  chmod 755 "$case_dir"
  lock="$case_dir/.config.ini.lock"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=0
  chmod 644 "$case_dir/config.ini"
  # An older version's lock file, open to all, which the other user opened and holds.
  : >"$lock"
  chmod 644 "$lock"
  other_holds "$lock"
  run_bounded "$stamp" "$case_dir/output"
  codes="$run_code"
  check "exit code $run_code with the old lock file held, not 0" [ "$run_code" -eq 0 ]
  check "the run said another run was in progress" not said "$case_dir/output" "Já há um backup em andamento"
  check "the lock file is mode $(stat -c %a "$lock"), not 600" [ "$(stat -c %a "$lock")" = 600 ]
  let_go
  # In a folder others may write to, the other user makes the lock file first and holds it.
  chmod 1777 "$case_dir"
  rm -f "$lock"
  as_other touch "$lock"
  other_holds "$lock"
  run_bounded "2004-05-31 17:21:00" "$case_dir/output-planted"
  codes="$codes, planted $run_code"
  check "exit code $run_code with another user's lock file, not 1" [ "$run_code" -eq 1 ]
  check "the refusal does not name $lock" said "$case_dir/output-planted" "a trava $lock é de outro usuário"
  check "the refusal passed for a run in progress" not said "$case_dir/output-planted" "Já há um backup em andamento"
  let_go
  check_private "$case_dir/copias"
  record "$name" "$codes" "$(names "$case_dir/copias")" "$case_dir/output-planted"
  end_case
}

# In a private /dev/shm (a new mount namespace with a tmpfs on it): the other user makes and locks
# every object a run with the server's files opens, then the run goes; a second scene has a stuck
# process of the user's own hold the block's guard, and SIGTERM must end the waiting run as a cancel.
shm_scene() {
  local uid object
  uid="$(id -u)"
  mount -t tmpfs -o mode=1777 tmpfs /dev/shm || { echo "skip: no tmpfs on /dev/shm"; return; }
  for object in shm.ZOP_IPC_SHAREDDATA_1.guard shm.ZOP_IPC_SHAREDDATA_1 \
    shm.mutex%3AZOP_IPC_SHAREDDATA_1_MUTEX.guard shm.mutex%3AZOP_IPC_SHAREDDATA_1_MUTEX; do
    as_other touch "/dev/shm/fabrano.$uid.$object"
    other_holds "/dev/shm/fabrano.$uid.$object"
  done
  run_bounded "$stamp" "$case_dir/output"
  echo "foreign: exit $run_code"
  grep -F "/dev/shm" "$case_dir/output" | head -n 1 | sed 's/^/foreign said: /'
  recorded && echo "foreign: recorded"
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f /dev/shm/fabrano.*
  install -m 600 /dev/null "/dev/shm/fabrano.$uid.shm.ZOP_IPC_SHAREDDATA_1.guard"
  other_holds "/dev/shm/fabrano.$uid.shm.ZOP_IPC_SHAREDDATA_1.guard" "$uid"
  start_run "2004-05-31 17:21:00" "$case_dir/output-stuck"
  if wait_until eval 'ls -l /proc/$run_pid/fd 2>/dev/null | grep -q "ZOP_IPC_SHAREDDATA_1.guard"'; then
    kill -TERM "$run_pid"
    if wait_until gone "$run_pid"; then wait_run "$run_pid"; echo "stuck: exit $run_code"; else echo "stuck: still waiting"; fi
  else
    wait_run "$run_pid"
    echo "stuck: never waited on the guard (exit $run_code)"
  fi
  let_go
}

case_22() {
  local name="22 another user holds each /dev/shm object (private /dev/shm)" report
  new_case "$small_database"
  mkdir -p "$case_dir/zop/LOGS" "$case_dir/zop/BACKUP" "$case_dir/zop/Files/Documentos"
  write_config "$case_dir/copias/CORVANTA.GBK" 5 PACKBSE=1 PACKLOG=1 TESTARESTAURO=0
  export -f shm_scene other_holds let_go as_other run_bounded start_run wait_run wait_until alive gone recorded fail
  export case_dir stamp tool patience other_user
  report="$(unshare -m --propagation private bash -c shm_scene 2>&1)"
  say "$report"
  if grep -q '^skip:' <<<"$report"; then
    record_skipped "$name" "${report#skip: }"
    end_case
    return
  fi
  check "the run with foreign objects did not end with 0" grep -qx "foreign: exit 0" <<<"$report"
  check "the run with foreign objects was not recorded" grep -qx "foreign: recorded" <<<"$report"
  check "SIGTERM did not end the run waiting on the guard with 1" grep -qx "stuck: exit 1" <<<"$report"
  check "the cancelled run did not say so" said "$case_dir/output-stuck" "O backup foi cancelado por um sinal de término"
  record "$name" "$(grep -E '^(foreign|stuck): exit' <<<"$report" | paste -sd ',')" "$(names "$case_dir/copias")" \
    "$case_dir/output"
  end_case
}

# squat_scene SCRATCH HOME: in a new mount namespace the settings' folder is mounted read-only, so
# the run cannot make .config.ini.lock beside them and locks in its own folder, whose name in
# SCRATCH (the temporary folder) the other user took first.
squat_scene() {
  mount --bind "$case_dir/conf" "$case_dir/conf" && mount -o remount,ro,bind "$case_dir/conf" ||
    { echo "skip: no read-only bind mount"; return; }
  env -u XDG_RUNTIME_DIR -u XDG_STATE_HOME TMPDIR="$1" HOME="$2" FABRANO_REGISTRY="$case_dir/registry" \
    FABRANO_NOW="$stamp" "$tool" --config "$case_dir/conf/config.ini" --run-now >"$case_dir/output-$3" 2>&1 &
  run_pid=$!
  wait_until gone "$run_pid" || { kill -KILL "$run_pid"; echo "$3: still waiting"; }
  wait_run "$run_pid"
  echo "$3: exit $run_code"
}

case_23() {
  local name="23 another user squats the fallback lock folder fabrano-<uid>" scratch home report state
  new_case "$small_database"
  chmod 755 "$case_dir"
  scratch="$case_dir/tmp"
  home="$case_dir/home"
  state="$home/.local/state/fabrano"
  mkdir -m 1777 "$scratch"
  mkdir -m 700 "$home" "$case_dir/conf"
  as_other mkdir -m 777 "$scratch/fabrano-$(id -u)"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=0
  mv "$case_dir/config.ini" "$case_dir/conf/config.ini"
  export -f squat_scene wait_run wait_until alive gone
  export case_dir stamp tool patience
  report="$(unshare -m --propagation private bash -c "squat_scene '$scratch' '$home' home; squat_scene '$scratch' / nohome" 2>&1)"
  say "$report"
  if grep -q '^skip:' <<<"$report"; then
    record_skipped "$name" "$(grep '^skip:' <<<"$report" | head -n 1)"
    end_case
    return
  fi
  # The settings cannot take the run's result on a read-only mount (exit 1 for that): what counts is
  # that the run was not stopped and made its backup.
  check "the run with a home made no backup" [ -s "$case_dir/copias/CORVANTA.GBK" ]
  check "the run failed on the squatted folder" not said "$case_dir/output-home" "Não foi possível criar a trava de execução"
  check "the lock is not in the user's state folder" [ -n "$(listing "$state" 2>/dev/null)" ]
  check "the state folder is mode $(stat -c %a "$state" 2>/dev/null), not 700" [ "$(stat -c %a "$state" 2>/dev/null)" = 700 ]
  check "something was put in the squatted folder" [ -z "$(listing "$scratch/fabrano-$(id -u)")" ]
  # Without a home there is no safe place: a refusal that names the folder.
  check "no home: the refusal does not name the folder" said "$case_dir/output-nohome" \
    "a pasta $scratch/fabrano-$(id -u) é de outro usuário"
  record "$name" "$(grep -E ': exit' <<<"$report" | paste -sd ',')" "$(names "$scratch"); state: $(listing "$state" | paste -sd ' ')" \
    "$case_dir/output-home"
  end_case
}

# ---------------------------------------------------------------------------------------------------
# What the tool reads: --status by root on a service user's settings writes nothing there, and a
# history that is a FIFO or a link to /dev/zero neither hangs nor floods --status or --run-now.

reads_service_user=65534

# reads_bounded OUTPUT COMMAND...: COMMAND to its end, its exit code in reads_code and its peak memory
# (KiB, its biggest process) in reads_peak; killed, and said so, when still going after $patience s.
reads_bounded() {
  local output=$1
  shift
  reads_code=0
  /usr/bin/time -f '%M' -o "$output.peak" timeout -s KILL "$patience" "$@" >"$output" 2>&1 || reads_code=$?
  reads_peak="$(tail -n 1 "$output.peak")"
  case "$reads_peak" in '' | *[!0-9]*) reads_peak=0 ;; esac
  [ "$reads_code" -ne 137 ] || fail "$(basename "$output") was still going after $patience s"
}

# reads_tool OUTPUT ARGUMENTS...: the tool as root on the case's settings, bounded.
reads_tool() {
  local output=$1
  shift
  reads_bounded "$output" env FABRANO_REGISTRY="$case_dir/registry" FABRANO_NOW="$stamp" \
    "$tool" --config "$case_dir/config.ini" "$@"
}

# reads_tree FOLDER: every entry under FOLDER with its type, owner, mode and change time, sorted.
reads_tree() { find "$1" -printf '%p %y %U %m %C@\n' | LC_ALL=C sort; }

# reads_is_json FILE STATUS: FILE holds one JSON object whose "status" is STATUS.
reads_is_json() {
  python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["status"] != sys.argv[2])' "$1" "$2" 2>/dev/null
}

case_24() {
  local name="24 --status by root on a service user's settings, then the service user's run" before after
  new_case "$small_database"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=0
  mkdir "$case_dir/lock"
  chown -R "$reads_service_user:$reads_service_user" "$case_dir"
  chmod 755 "$case_dir"
  before="$(reads_tree "$case_dir")"
  reads_tool "$shared/24-status" --status
  check "--status ended with $reads_code, not 2 (no history yet)" [ "$reads_code" -eq 2 ]
  check "no word of the missing history" said "$shared/24-status" "stale: no backup run in the history"
  after="$(reads_tree "$case_dir")"
  check "--status created or changed: $(diff <(echo "$before") <(echo "$after") | sed -n 's/^> //p' | tr '\n' ' ')" \
    [ "$before" = "$after" ]
  reads_bounded "$case_dir/output" setpriv --reuid="$reads_service_user" --regid="$reads_service_user" \
    --clear-groups env -i PATH="$PATH" FABRANO_REGISTRY="$case_dir/registry" FABRANO_NOW="$stamp" \
    FIREBIRD_LOCK="$case_dir/lock" "$tool" --config "$case_dir/config.ini" --run-now
  check "the service user's run ended with $reads_code, not 0" [ "$reads_code" -eq 0 ]
  check "the service user's run made no backup" [ -s "$case_dir/copias/CORVANTA.GBK" ]
  check "the backup is not the service user's" [ "$(stat -c %u "$case_dir/copias/CORVANTA.GBK")" -eq "$reads_service_user" ]
  check_private "$case_dir/copias"
  record "$name" "status 2, run $reads_code" "$(names "$case_dir/zop"); $(names "$case_dir/copias")" "$case_dir/output"
  end_case
}

# reads_odd_history NAME MAKE REASON: the history made by MAKE (given its path); --status says REASON
# and ends with 1, also as JSON; --run-now makes the backup and says the history was not written;
# each ends at once with little memory, and the odd entry is left as it was.
reads_odd_history() {
  local name=$1 make=$2 reason=$3 history codes kind
  new_case "$small_database"
  write_config "$case_dir/copias/CORVANTA.GBK" 1 TESTARESTAURO=0
  history="$case_dir/config.history.jsonl"
  "$make" "$history"
  kind="$(stat -c %F "$history")"
  reads_tool "$case_dir/status" --status
  codes="status $reads_code"
  check "--status ended with $reads_code, not 1" [ "$reads_code" -eq 1 ]
  check "--status took $reads_peak KiB" [ "$reads_peak" -lt 65536 ]
  check "no word of the unreadable history" said "$case_dir/status" \
    "unreadable: Não foi possível ler $history: $reason"
  reads_tool "$case_dir/status.json" --status --json
  codes+=", --json $reads_code"
  check "--status --json ended with $reads_code, not 1" [ "$reads_code" -eq 1 ]
  check "--status --json is not JSON with status \"unreadable\"" reads_is_json "$case_dir/status.json" unreadable
  reads_tool "$case_dir/output" --run-now
  codes+=", run $reads_code"
  check "the run ended with $reads_code, not 0" [ "$reads_code" -eq 0 ]
  check "the run took $reads_peak KiB" [ "$reads_peak" -lt 262144 ]
  check "the run made no backup" [ -s "$case_dir/copias/CORVANTA.GBK" ]
  check "no word of the history not written" said "$case_dir/output" "O histórico de backups não foi gravado: "
  check "the history's $kind was replaced" [ "$(stat -c %F "$history")" = "$kind" ]
  check_private "$case_dir/copias"
  record "$name" "$codes" "$(names "$case_dir/copias"); history: $(stat -c %F "$history")" "$case_dir/output"
  end_case
}

reads_make_fifo() { mkfifo -m 600 "$1"; }
reads_make_zeros_link() { ln -s /dev/zero "$1"; }

case_25() {
  reads_odd_history "25 the history a FIFO" reads_make_fifo "não é um arquivo comum (FIFO)"
}

case_26() {
  reads_odd_history "26 the history a link to /dev/zero" reads_make_zeros_link \
    "não é um arquivo comum (dispositivo de caracteres)"
}

# ---------------------------------------------------------------------------------------------------

print_table() {
  local header="case|exit code(s)|what remained|lost?|exposed?|verdict" row i line widths=() fields=()
  for row in "$header" "${rows[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    for i in "${!fields[@]}"; do
      [ "${#fields[i]}" -le "${widths[i]:-0}" ] || widths[i]=${#fields[i]}
    done
  done
  for row in "$header" "${rows[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    line=""
    for i in "${!fields[@]}"; do line+="$(printf '%-*s' "${widths[i]}" "${fields[i]}") | "; done
    printf '%s\n' "${line% | }"
  done
}

every_case=($(declare -F | sed -n 's/^declare -f case_//p' | sort -n))
selected=("$@")
[ ${#selected[@]} -gt 0 ] || selected=("${every_case[@]}")
for number in "${selected[@]}"; do
  declare -F "case_$number" >/dev/null || { say "no case $number (${every_case[*]})"; exit 2; }
done

say "== Databases in $shared (300,000 rows for gbak to take a while, and an empty one)"
big_database="$shared/big.fdb"
small_database="$shared/small.fdb"
make_database "$big_database" 300000
make_database "$small_database" 0

for number in "${selected[@]}"; do
  say "== case $number"
  "case_$number"
done

echo
print_table
if [ ${#notes[@]} -gt 0 ]; then
  echo
  echo "Why:"
  printf '  %s\n' "${notes[@]}"
  exit 1
fi
