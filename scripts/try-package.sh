#!/usr/bin/env bash
# Tries the Debian package on this machine, as root, from installing it to purging it:
#   - installs it with apt-get and looks at what it put where (program, zip library, entries, unit,
#     the default settings and the service's own copy, the service's user and state folder);
#   - checks the systemd unit with systemd-analyze verify (offline: no running systemd needed);
#   - runs the unit's ExecStart line as the unit's User=, with the environment systemd would give it
#     (Environment=, UMask=, NoNewPrivileges=) and, through bubblewrap, the file system its
#     hardening leaves it (ProtectSystem=strict with its ReadWritePaths= and StateDirectory=,
#     ProtectHome=, PrivateTmp=, PrivateDevices=), on a sample Firebird database with the schedule
#     due: a compressed scheduled backup has to appear, private to that user, and be recorded in
#     the settings file and in the run history beside it, which `--status`, run by an administrator
#     against the service's settings, then reads without writing anything; then SIGTERM ends it;
#   - shows with a --run-now under LD_DEBUG that the zip library is loaded from its installed folder;
#   - purges the package and checks that nothing of it is left but the backups.
# Prints a table of what passed; exits 1 when anything failed.
#
#   scripts/try-package.sh [fabrano-backup_*.deb]     (built with scripts/package.sh when not given)
#
# The sample database lies in /srv/fabrano-try-XXXXXX, which the run gets writable as a drop-in's
# ReadWritePaths= would give it (an embedded engine opens the database file itself); it is removed
# afterwards. The package must not be installed already: the try ends by purging it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
package=fabrano-backup
patience=150   # seconds the scheduled backup may take to appear and be recorded

if [ "$(id -u)" -ne 0 ]; then
  echo "try-package.sh installs and purges a package: run it as root" >&2
  exit 2
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
  echo "$package is installed already; the try would purge it: remove it first" >&2
  exit 2
fi
# systemd-analyze, bubblewrap for the unit's file system, desktop-file-validate for the entries.
"$root/scripts/install-deps.sh" systemd bubblewrap desktop-file-utils dpkg-dev file

deb="${1:-}"
[ -n "$deb" ] || deb="$("$root/scripts/package.sh" | tail -n 1)"
deb="$(realpath "$deb")"
work="$(mktemp -d /tmp/fabrano-try-package-XXXXXX)"

# The unit, read from the package: its user, settings file and state folder must not be there yet.
unit_file=/usr/lib/systemd/system/fabrano-backup.service
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$unit_file" >"$work/unit"
unit_value() { sed -n "s/^$1=//p" "$work/unit" | tail -n 1; }
user="$(unit_value User)"
config="$(unit_value ExecStart | sed -n 's/.*--config \([^ ]*\).*/\1/p')"
history="${config%.ini}.history.jsonl"
state_dir="/var/lib/$(unit_value StateDirectory)"
for thing in "$state_dir" "$(dirname "$config")"; do
  [ ! -e "$thing" ] || { echo "$thing is there already; the try would remove it: remove it first" >&2; exit 2; }
done
! getent passwd "$user" >/dev/null || { echo "the user $user is there already: remove it first" >&2; exit 2; }

rows=()
failed=0
installed=no
try_dir=""
run_pid=""

cleanup() {
  [ -z "$run_pid" ] || { kill -KILL "$run_pid" 2>/dev/null || true; wait "$run_pid" 2>/dev/null || true; }
  if [ "$installed" = yes ]; then apt-get purge -y -q "$package" >/dev/null 2>&1 || true; fi
  rm -rf "$state_dir"
  [ -z "$try_dir" ] || rm -rf "$try_dir"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say() { printf '== %s\n' "$*"; }

# row STEP OK|FAIL DETAIL
row() {
  rows+=("$(printf '%-40s %-5s %s' "$1" "$2" "$3")")
  [ "$2" = ok ] || failed=1
  printf '   %s: %s %s\n' "$1" "$2" "$3"
}

# verdict STEP DETAIL COMMAND...: a row, ok when COMMAND succeeds.
verdict() {
  local step=$1 detail=$2
  shift 2
  if "$@"; then row "$step" ok "$detail"; else row "$step" FAIL "$detail"; fi
}

mode_owner() { stat -c '%a %U:%G' "$1"; }

# ------------------------------------------------------------------------------------------------
say "Package $deb"
dpkg-deb -f "$deb" Package Version Maintainer Depends Recommends
dpkg-deb -c "$deb" | awk '{ print "   " $1 " " $6 }'
# The package's paths, and which of them were there before it (shared folders such as /usr/bin).
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $6 }' >"$work/paths"
while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$work/paths" >"$work/there-before"

# ------------------------------------------------------------------------------------------------
say "apt-get install ./$(basename "$deb")"
if (cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$(basename "$deb")") \
  >"$work/install.log" 2>&1; then
  installed=yes
  row "apt-get install" ok "$(dpkg-query -W -f='${Package} ${Version}' "$package")"
else
  row "apt-get install" FAIL "see below"
  cat "$work/install.log"
  exit 1
fi
dpkg -L "$package" | LC_ALL=C sort >"$work/listed"

say "What it installed"
program=/usr/bin/fabrano-backup
tray_program=/usr/bin/fabrano-backup-tray
library=/usr/lib/fabrano-backup/libdzip32.so
runpath_of() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
runpath="$(runpath_of "$program")"
tray_runpath="$(runpath_of "$tray_program")"
verdict "programs and zip library" "$program, $tray_program, $library" \
  test -x "$program" -a -x "$tray_program" -a -f "$library" -a ! -e /usr/bin/libdzip32.so
verdict "programs' RUNPATH" "${runpath:-none}, ${tray_runpath:-none}" \
  test "$runpath" = '$ORIGIN/../lib/fabrano-backup' -a "$tray_runpath" = "$runpath"
verdict "console program without Qt" "ldd: no libQt, libicu or libglib" \
  bash -c '! ldd "$1" | grep -qiE "libqt|libicu|libglib"' _ "$program"
verdict "desktop entries valid" "menu and autostart" \
  desktop-file-validate /usr/share/applications/fabrano-backup.desktop /etc/xdg/autostart/fabrano-backup.desktop
verdict "tray autostart off" "Hidden=true" grep -qx 'Hidden=true' /etc/xdg/autostart/fabrano-backup.desktop
user_line="$(getent passwd "$user" || true)"
verdict "service user" "${user_line:-missing}" \
  bash -c '[ -n "$1" ] && [ "$(cut -d: -f3 <<<"$1")" -lt 1000 ] && [ "$(cut -d: -f7 <<<"$1")" = /usr/sbin/nologin ]' _ "$user_line"
default_config=/usr/share/fabrano-backup/config.ini
verdict "default settings, not a conffile" "$default_config $(mode_owner "$default_config")" \
  bash -c 'grep -qx "$1" "$2" && ! grep -q "config.ini" /var/lib/dpkg/info/fabrano-backup.conffiles' \
  _ "$default_config" "$work/listed"
verdict "service's settings made from it" "$config $(mode_owner "$config")" \
  bash -c '[ "$(stat -c "%a %U" "$1")" = "600 $2" ] && cmp -s "$1" "$3" && [ "$(dirname "$1")" = "$4" ]' \
  _ "$config" "$user" "$default_config" "$state_dir"
verdict "state folder" "$state_dir $(mode_owner "$state_dir")" test "$(stat -c '%a %U' "$state_dir")" = "700 $user"
verdict "unit neither enabled nor started" "no link in /etc/systemd/system" \
  bash -c '! find /etc/systemd/system -name fabrano-backup.service | grep -q .'

# ------------------------------------------------------------------------------------------------
say "systemd-analyze verify $unit_file"
if systemd-analyze verify "$unit_file" >"$work/verify.log" 2>&1; then
  row "systemd-analyze verify" ok "$(grep -c . "$work/verify.log") lines of remarks"
else
  row "systemd-analyze verify" FAIL "exit code $?"
fi
sed 's/^/   /' "$work/verify.log"

# ------------------------------------------------------------------------------------------------
say "A sample installation with its Firebird database"
try_dir="$(mktemp -d /srv/fabrano-try-XXXXXX)"
mkdir -p "$try_dir/zop"
cat >"$work/create.sql" <<SQL
CREATE DATABASE '$try_dir/zop/CORVANTA.FDB' USER 'SYSDBA' PASSWORD 'masterkey';
CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60));
INSERT INTO CLIENTES VALUES (1, 'Padaria Estrela');
INSERT INTO CLIENTES VALUES (2, 'Oficina Central');
INSERT INTO CLIENTES VALUES (3, 'Mercado do Porto');
COMMIT;
SQL
isql-fb -q -i "$work/create.sql"
printf '[DataSources]\nCORVANTA=%s, DBTYPE=FIREBIRD, USER=SYSDBA\n' "$try_dir/zop/CORVANTA.FDB" \
  >"$try_dir/zop/zopdatasources.ini"
# The embedded engine opens the database file itself, as the service's user.
chown -R "$user:$user" "$try_dir"
chmod 0700 "$try_dir"

# The schedule due now: its start time is this minute while the first 30 seconds of it are still
# ahead, else the next minute. The settings file is edited in place, as an administrator would.
now_seconds=$((10#$(date +%S)))
start="$(date -d "+$(( now_seconds < 15 ? 0 : 60 )) seconds" +%H:%M)"
edited="$(sed -e "s|^BROKERDIR=.*|BROKERDIR=$try_dir/zop/|" -e "s|^BACKOK=.*|BACKOK=1|" \
  -e "s|^BACKTIME=.*|BACKTIME=$start|" -e "s|^BACKTIME_F=.*|BACKTIME_F=$start|" \
  -e "s|^ARMAZENAR=.*|ARMAZENAR=3|" -e "s|^PACKBSE=.*|PACKBSE=1|" "$config")"
printf '%s\n' "$edited" >"$config"
grep -E '^(BROKERDIR|DESTINO|BACKOK|BACKTIME|ARMAZENAR|PACKBSE)=' "$config" | sed 's/^/   /'

# ------------------------------------------------------------------------------------------------
# The unit's ExecStart line as its User=, with the environment systemd gives a service and the
# unit's Environment=, in the file system its hardening leaves.
exec_start="$(unit_value ExecStart)"
environment="$(unit_value Environment)"
umask_value="$(unit_value UMask)"
home="$(getent passwd "$user" | cut -d: -f6)"
read -r -a rw_paths <<<"$(unit_value ReadWritePaths)"
sandbox=(--ro-bind / / --dev /dev --perms 1777 --tmpfs /dev/shm --proc /proc --perms 1777 --tmpfs /tmp
         --perms 1777 --tmpfs /var/tmp --tmpfs /home
         --tmpfs /root)
[ ! -d /run/user ] || sandbox+=(--tmpfs /run/user)
for path in "${rw_paths[@]}" "$state_dir" "$try_dir"; do sandbox+=(--bind "$path" "$path"); done
# as_unit [NAME=VALUE...] COMMAND...: COMMAND as the unit would run it, with the variables besides.
as_unit() {
  local variables=()
  while [[ "$1" == *=* ]]; do variables+=("$1"); shift; done
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    USER="$user" LOGNAME="$user" HOME="$home" SHELL=/usr/sbin/nologin $environment "${variables[@]}" \
    bwrap "${sandbox[@]}" \
      setpriv --reuid="$user" --regid="$user" --init-groups --no-new-privs -- \
        sh -c "umask $umask_value && exec \"\$@\"" sh "$@"
}

say "As $user: $exec_start (schedule at $start)"
as_unit $exec_start >"$work/headless.log" 2>&1 &
run_pid=$!
tool_pid() { pgrep -u "$user" -x fabrano-backup | head -n 1; }
recorded() { grep -q '^LASTBACKTIME=' "$config" && [ -s "$history" ]; }
archive=""
dated_archive() {
  archive="$(find "$state_dir" -maxdepth 1 -name 'CORVANTA_[0-9]*-[0-9]*.ZIP' | head -n 1)"
  [ -n "$archive" ]
}
# The schedule checks every five seconds; the backup counts once it is recorded, in the settings and
# in the history.
deadline=$((SECONDS + patience))
until { dated_archive && recorded; } || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.2; done
if dated_archive && recorded; then
  row "scheduled backup" ok "$(basename "$archive") $(mode_owner "$archive")"
else
  row "scheduled backup" FAIL "no dated archive recorded within $patience s"
fi
# Everything there, the run lock too, is the service's alone.
verdict "backup private to $user" "files 0600, folders 0700 in $state_dir, the run lock too" \
  bash -c '! find "$1" -mindepth 1 \( -perm /077 -o ! -user "$2" \) | grep -q .' _ "$state_dir" "$user"
verdict "archive sound" "unzip -t" unzip -tqq "$archive"
recorded_line="$(grep '^LASTBACKTIME=' "$config" || true)"
verdict "recorded in the settings file" "${recorded_line:-nothing}; $(mode_owner "$config")" \
  test -n "$recorded_line" -a "$(stat -c '%a %U' "$config")" = "600 $user"
history_line="$(tail -n 1 "$history" 2>/dev/null || true)"
verdict "run history beside the settings" "$history $(mode_owner "$history" 2>/dev/null || true)" \
  bash -c '[ "$(stat -c "%a %U" "$1")" = "600 $2" ] && grep -q "\"result\":\"ok\"" <<<"$3" &&
           grep -qF "\"archive\":{\"name\":\"$4\"" <<<"$3"' _ "$history" "$user" "$history_line" "$archive"
printf '   history: %s\n' "$history_line"
# What lies beside the settings: the tool's own files and the backups, nothing else.
others="$(ls -A "$state_dir" | grep -vxE "$(basename "$config")|$(basename "$history")|$(basename "${config%.ini}").last.ini|\.$(basename "$config")\.lock|CORVANTA_[0-9]{12}-[0-9]+\.ZIP" || true)"
verdict "beside the settings only the tool's" "$(ls -A "$state_dir" | tr '\n' ' ')" test -z "$others"

# An administrator asks the service's settings how the backups go, as a monitor would.
before_status="$(find "$state_dir" -printf '%p %s %U %T@\n' | sort)"
code=0
"$program" --status --config "$config" >"$work/status.log" 2>&1 || code=$?
sed 's/^/   status: /' "$work/status.log"
verdict "--status as root finds the history" "exit code $code; $(grep -m 1 '^ok:' "$work/status.log" || true)" \
  bash -c '[ "$1" -eq 0 ] && grep -q "^ok: last good backup" "$2"' _ "$code" "$work/status.log"
verdict "--status writes nothing" "$state_dir as it was" \
  test "$before_status" = "$(find "$state_dir" -printf '%p %s %U %T@\n' | sort)"

pid="$(tool_pid || true)"
if [ -n "$pid" ]; then
  kill -TERM "$pid"
  code=0
  wait "$run_pid" || code=$?
  run_pid=""
  verdict "SIGTERM ends it" "exit code $code" test "$code" -eq 0
else
  row "SIGTERM ends it" FAIL "the program was not running"
fi
verdict "nothing of $user left running" "" bash -c '! pgrep -u "$1" >/dev/null' _ "$user"
sed 's/^/   headless: /' "$work/headless.log"

# A restore shows the backup holds the rows.
mkdir "$work/restore"
unzip -q "$archive" -d "$work/restore" || true
backup="$(find "$work/restore" -type f -name '*.GBK' | head -n 1)"
rows_restored=""
if [ -n "$backup" ] && gbak -c -user SYSDBA "$backup" "$work/restore/restored.fdb" >/dev/null 2>&1; then
  rows_restored="$(echo 'SELECT COUNT(*) FROM CLIENTES;' | isql-fb -q "$work/restore/restored.fdb" -user SYSDBA |
    awk 'NF == 1 && $1 ~ /^[0-9]+$/ { print $1 }')"
fi
verdict "restored with gbak -c" "${rows_restored:-no} rows" test "$rows_restored" = 3

# ------------------------------------------------------------------------------------------------
say "Where the zip library comes from: --run-now with LD_DEBUG=libs"
# The binding tries the program's folder first, then the bare name, which the loader looks up along
# the program's RUNPATH.
code=0
as_unit LD_DEBUG=libs "$program" --run-now --config "$config" >"$work/run-now.log" 2>&1 || code=$?
grep -E 'find library=libdzip32.so|search path=[^:]*RUNPATH|trying file=.*libdzip32.so|calling init: .*libdzip32.so' \
  "$work/run-now.log" | sed -E 's/^ *[0-9]+:\s*/   /' | uniq
loaded="$(sed -n 's/.*calling init: \(.*libdzip32\.so\)$/\1/p' "$work/run-now.log" | head -n 1)"
[ -z "$loaded" ] || loaded="$(realpath "$loaded")"
verdict "zip library from its folder" "${loaded:-not loaded}; --run-now exit code $code" \
  test "$code" -eq 0 -a "$loaded" = "$library"

# ------------------------------------------------------------------------------------------------
say "apt-get purge $package"
backups_kept="$(find "$state_dir" -mindepth 1 -name 'CORVANTA_*' | wc -l)"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$package" >"$work/purge.log" 2>&1 && installed=no
verdict "apt-get purge" "" test "$installed" = no
grep 'fabrano-backup:' "$work/purge.log" | sed 's/^/   /' || true
left=()
while read -r path; do
  grep -qxF "$path" "$work/there-before" || [ ! -e "$path" ] || left+=("$path")
done < <(LC_ALL=C sort -u "$work/paths" "$work/listed")
getent passwd "$user" >/dev/null && left+=("user $user")
getent group "$user" >/dev/null && left+=("group $user")
dpkg-statoverride --list | grep -q fabrano-backup && left+=("a dpkg-statoverride")
verdict "nothing of the package left" "${left[*]:-none of $(wc -l <"$work/listed") paths, user, group, override}" \
  test ${#left[@]} -eq 0
if [ "$backups_kept" -gt 0 ]; then
  verdict "purge keeps the backups, only them" "$state_dir: $(ls -A "$state_dir" 2>/dev/null | tr '\n' ' ')" \
    test "$(find "$state_dir" -mindepth 1 | wc -l)" -eq "$backups_kept" -a \
    "$(find "$state_dir" -mindepth 1 -name 'CORVANTA_*' | wc -l)" -eq "$backups_kept"
else
  verdict "state folder removed" "$state_dir" test ! -e "$state_dir"
fi
rm -rf "$state_dir"

echo
printf '%-40s %-5s %s\n' step result detail
printf '%s\n' "${rows[@]}"
exit "$failed"
