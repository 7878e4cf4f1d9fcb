#!/usr/bin/env bash
# Builds every preset and runs every test: the native tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), each fuzz target for 20
# seconds, the checks of the 32-bit release program, and the Windows-side and
# end-to-end tests under Wine.
# Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
for preset in host asan win32 win64 fuzz; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "== native tests"
ctest --preset host -j "$jobs"
echo "== native tests under sanitizers"
ctest --preset asan -j "$jobs"
echo "== fuzzing, briefly (fuzz/run.sh runs longer)"
fuzz/run.sh 20
echo "== 32-bit release program"
ctest --preset win32

echo "== Windows-side tests under Wine"
# shellcheck source=scripts/display.sh
source scripts/display.sh
UPDATER_PRIVATE_DISPLAY=1 start_wine_session 1024x768
ctest --preset win64 -j "$jobs"
echo "== all tests passed"
