#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's private prefix.
# Used by ctest (as the cross-compiling emulator) and by the project scripts.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The prefix lives in build/wineprefix unless WINEPREFIX is set. Without a
# display the program runs under a private Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# A Japanese locale makes Wine's own dialogs and title bars render Japanese.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
wine=/usr/lib/wine/wine64

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

if [ ! -f "$WINEPREFIX/.updater-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.updater-ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      # Let Wine draw title bars and frames itself, so screenshots show them.
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
      # The Japanese window font maps to the installed proportional Japanese font.
      "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d 'IPAPGothic' /f >/dev/null 2>&1
      /usr/lib/wine/wineserver -w
      touch "$WINEPREFIX/.updater-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$wine" "$@"
