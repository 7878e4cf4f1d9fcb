# Sourced by the project scripts: a private X display (Xvfb) for Wine when
# none is given, and a Wine server kept running for the session, both
# stopped when the script exits.
#   start_wine_session [WIDTHxHEIGHT]
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

xvfb_pid=""
stop_wine_session() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

start_wine_session() {
  local size=${1:-1024x768}
  if [ -z "${DISPLAY:-}" ] || [ "${UPDATER_PRIVATE_DISPLAY:-}" = 1 ]; then
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
  fi
  trap stop_wine_session EXIT
  # Create the prefix once (serialised), then keep one server for all runs.
  "$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p 2>/dev/null || true  # already running is fine
}
