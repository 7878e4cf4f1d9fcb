#!/usr/bin/env bash
# A Wine session whose display is at another scale (DPI), for the look tests
# and the demo's screenshot at 150 %, apart from the main session so that
# neither disturbs the other: a prefix of its own, made from the main prefix
# with the display's DPI (LogPixels) set, which Wine reads when its server
# starts; a wineserver of its own; and an X screen of its own, as large at
# that DPI as the main session's 1024 x 768 is at 96 DPI.
#   wine-scaled.sh prepare DPI             makes the prefix anew
#   wine-scaled.sh run DPI PROGRAM [ARGS]  runs a Windows program in it
set -euo pipefail
action=$1 dpi=$2
shift 2
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/wine-env.sh"
main_prefix=$WINEPREFIX
export WINEPREFIX=$main_prefix-dpi$dpi

case $action in
  prepare)
    (WINEPREFIX=$main_prefix ensure_wine_prefix)
    "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    # Hard links: the prefix's 1.3 GB of system files are only read. The
    # files that Wine rewrites (the registry) are copies, and so are the
    # markers; the main session's test disks are not this one's. Tests in
    # the main session make and remove their temporary folders in its
    # prefix meanwhile: a copy that meets one going is made again.
    for try in 1 2 3 4 5; do
      cp -al "$main_prefix" "$WINEPREFIX" 2>"$WINEPREFIX.copy-errors" && break
      rm -rf "$WINEPREFIX"
      if [ "$try" = 5 ]; then
        cat "$WINEPREFIX.copy-errors" >&2
        exit 1
      fi
    done
    rm -f "$WINEPREFIX.copy-errors"
    find "$WINEPREFIX" -maxdepth 1 -type f -exec sh -c 'cp --remove-destination "$1/${2##*/}" "$2"' \
      copy "$main_prefix" {} \;
    rm -f "$WINEPREFIX/dosdevices/s:" "$WINEPREFIX/dosdevices/f:"
    # The settings the main session gives its prefix are given again, in
    # case the main wineserver has not written them out yet.
    rm -f "$WINEPREFIX/.updater-no-crash-debugger"
    ensure_wine_prefix
    wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    "$WINESERVER" -w
    echo "scaled session: $WINEPREFIX at $dpi DPI"
    ;;
  run)
    UPDATER_PRIVATE_DISPLAY=1 start_wine_session "$((1024 * dpi / 96))x$((768 * dpi / 96))"
    wine64 "$@"
    ;;
esac
