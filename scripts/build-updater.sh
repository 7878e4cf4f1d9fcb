#!/usr/bin/env bash
# Builds a release updater (32-bit Windows) that delivers the given game files.
#
#   scripts/build-updater.sh NEW_TORUMIKA.EXE NEW_kv_data.kvb [OUTPUT.exe]
#
# The files are packed at the best ratio, checked by decoding them back, and
# embedded with their CRC-32 digests. The result is written to OUTPUT.exe
# (default: build/release/bin/Updater.exe).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
for file in "$1" "$2"; do
  [ -f "$file" ] || { echo "build-updater: $file: no such file" >&2; exit 1; }
done
exe=$(realpath "$1")
dat=$(realpath "$2")
output=${3:-}

./scripts/install-deps.sh
build=build/release
cmake --preset win32 -B "$build" -DBUILD_TESTING=OFF \
  -DUPDATER_PAYLOAD_EXE="$exe" -DUPDATER_PAYLOAD_DAT="$dat" >/dev/null
cmake --build "$build" --target Updater
tests/windows/check_program.sh i686-w64-mingw32-objdump "$build/bin/Updater.exe" PE32

echo "== payloads"
for kind in EXE DAT; do
  "$build/host-tools/bin/ybpack" info "$build/payloads/Updater/$kind.yb" | sed "s/^/$kind  /"
done
if [ -n "$output" ]; then
  cp "$build/bin/Updater.exe" "$output"
  echo "updater written to $output"
else
  echo "updater written to $build/bin/Updater.exe"
fi
