#!/usr/bin/env bash
# The release build command on game files of a real game's size: a 256 MiB
# data file and a 16 MiB executable, half of each incompressible (like packed
# media), packed at the fast level. The command itself runs the finished
# 32-bit program under Wine and compares both files it writes with these
# byte for byte; the test checks that it did, and the summary's figures.
#
# Builds in build/release-test (shared with build_updater_test.sh, so only
# the payloads are new) and needs the host preset's make_large_file.
#   tests/release/large_game_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

make_large_file=$PWD/build/host/bin/make_large_file
[ -x "$make_large_file" ] || cmake --build --preset host --target make_large_file >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/large-game-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

exe=$work/TORUMIKA-large.EXE
dat=$work/kv_data-large.kvb
"$make_large_file" 16M 50 1 "$exe"
"$make_large_file" 256M 50 2 "$dat"

passed=0 failed=0
check() {  # DESCRIPTION COMMAND...: the command must succeed
  if "${@:2}"; then
    passed=$((passed + 1))
    echo "ok: $1"
  else
    failed=$((failed + 1))
    echo "FAIL: $1"
  fi
}
summary() {  # FIELD: the value on the summary's line FIELD
  sed -n "s/^$1: *//p" "$work/build.log" | tail -1
}
crc32() {  # the CRC-32 of a file, as gzip records it (so not ybpack's own)
  gzip -1 -c "$1" | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F
}

echo "== an updater for a 16 MiB executable and a 256 MiB data file, checked end to end"
code=0
started=$SECONDS
scripts/build-updater.sh "$exe" "$dat" "$work/Updater.exe" --level fast \
  --build-dir "$PWD/build/release-test" >"$work/build.log" 2>&1 || code=$?
echo "   (the command took $((SECONDS - started)) s)"
[ "$code" = 0 ] || tail -20 "$work/build.log" | sed 's/^/    /'
check "the build command succeeds" [ "$code" = 0 ]
check "it ran the finished program under 32-bit Wine, which wrote both files byte for byte" \
  [ "$(summary check)" = "verified end to end: run under 32-bit Wine, it wrote both files byte for byte" ]
for payload in "TORUMIKA.EXE $exe" "kv_data.kvb $dat"; do
  read -r name file <<<"$payload"
  check "its summary: $name's size and CRC-32" \
    [ "$(summary "$name" | cut -d'(' -f1)" = "$(stat -c %s "$file") bytes, CRC-32 $(crc32 "$file") " ]
done
project_version=$(sed -n 's/^project(Updater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).0
check "its summary: the project's version" \
  [ "$(summary version)" = "file $project_version, product $project_version" ]

echo "large game: $passed passed, $failed failed"
((failed == 0))
