#!/usr/bin/env bash
# Runs a Windows program (64-bit or 32-bit) under Wine in the project's
# private prefix (scripts/wine-env.sh). Used by ctest as the cross-compiling
# emulator and by the project scripts. Without a display the program runs
# under a private Xvfb.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
# shellcheck source=scripts/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
ensure_wine_prefix
wine64 "$@"
