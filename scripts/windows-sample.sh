# Sourced by the Windows demo and fault scripts: a Wine prefix of the caller's own, and a sample
# installation whose database server is registered with the stand-in gbak.exe the build makes (no
# Firebird for Windows here).

# wine_prefix FOLDER: a fresh Wine prefix there, with one server for the whole script, its services
# started with no output of ours to hold open.
wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init >/dev/null 2>&1
  wineserver --wait
  wineserver --persistent=300
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

# virtual_display: an X display of the caller's own (Xvfb on a free number) in DISPLAY, for the
# windows; its process in display_pid, for the caller's cleanup to end.
virtual_display() {
  "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" xvfb xauth >/dev/null
  local number
  number="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  display_pid=$!
  disown "$display_pid"  # ended by the caller's cleanup, without a word from the shell
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$number")"
  rm -f "$number"
}

win() { echo "Z:${1//\//\\}"; }  # a Linux path as Wine's drive Z: shows it

# sample_installation FOLDER BIN: FOLDER/zop holds the sample database and its data source, and
# FOLDER/fb/bin the stand-in gbak.exe from BIN, registered under the database server's key in the
# 32-bit view, where a 32-bit server writes it.
sample_installation() {
  local server="$1/zop"
  mkdir -p "$server" "$1/fb/bin"
  cp "$2/stand-in/gbak.exe" "$1/fb/bin/"
  echo "the sample database" >"$server/CORVANTA.FDB"
  printf '[DataSources]\r\nCORVANTA=%s, DBTYPE=FIREBIRD, USER=SYSDBA\r\n' "$(win "$server/CORVANTA.FDB")" \
    >"$server/zopdatasources.ini"
  wine reg add 'HKLM\Software\Firebird Project\Firebird Server\Instances' /reg:32 /v DefaultInstance \
    /d "$(win "$1/fb/")" /f >/dev/null
}

# listing FOLDER: the names in the folder, on one line.
listing() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f ' 2>/dev/null | tr -d '\n'; }

# await CONDITION: evaluates the condition until it holds, for at most $patience seconds (120 when
# the caller set none); false when it never held.
await() {
  local deadline=$((SECONDS + ${patience:-120}))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
