#!/usr/bin/env bash
# The release build command on a data file beyond 4 GiB, delivered as a
# patch and patched by the 32-bit program players get. The command builds a
# patch updater from an old version of the game and runs it under 32-bit
# Wine against a copy of that version, which must come out as the new files
# byte for byte; the test checks that it did, and the summary's figures.
#
# The data files are sparse stand-ins (make_sparse_file): content at their
# start, across the 2 GiB and 4 GiB marks and at their end; the new version
# has a few records changed in each of those places, records added in the
# hole at 3 GiB, and is 1 MiB longer. The executable is 4 MiB with records
# inserted, removed and changed (make_edited_file). The updater writes the
# new data file in full beside the old one: the test needs that much room
# on the disk, and is skipped without it (it fails under CI).
#
# Builds in build/release-test (shared with the other release tests) and
# needs the host preset's make_large_file, make_edited_file and
# make_sparse_file.
#   tests/release/large_patch_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

tools=$PWD/build/host/bin
cmake --build --preset host --target make_large_file make_edited_file make_sparse_file >/dev/null
old_dat_size=4297000000 # 4 GiB + 2,032,704 bytes
new_dat_size=4298048123 # 1 MiB and a few bytes more

# The staged data file, the new version in full, and a margin.
needed=$((new_dat_size + 2 * 1024 * 1024 * 1024))
available=$(df --output=avail -B1 "${TMPDIR:-/tmp}" | tail -1)
if ((available < needed)); then
  echo "large patch: skipped: $available bytes free in ${TMPDIR:-/tmp}, the test needs $needed"
  [ -z "${CI:-}" ] || exit 1
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/large-patch-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
old=$work/old-version
new=$work/new
mkdir -p "$old" "$new"
"$tools/make_large_file" 4M 50 5 "$old/TORUMIKA.EXE"
"$tools/make_edited_file" "$old/TORUMIKA.EXE" 4 6 "$new/TORUMIKA.EXE"
"$tools/make_sparse_file" "$old_dat_size" 11 0 "$old/kv_data.kvb"
"$tools/make_sparse_file" "$new_dat_size" 11 1 "$new/kv_data.kvb"

# shellcheck source=tests/release/checks.sh
source tests/release/checks.sh
log=$work/build.log

echo "== a patch updater for a data file of $new_dat_size bytes, checked end to end"
df -h "${TMPDIR:-/tmp}" | tail -1 | sed 's/^/   disk before: /'
code=0
started=$SECONDS
scripts/build-updater.sh "$new/TORUMIKA.EXE" "$new/kv_data.kvb" "$work/Updater.exe" \
  --from "$old" --build-dir "$PWD/build/release-test" >"$log" 2>&1 || code=$?
echo "   (the command took $((SECONDS - started)) s)"
grep '^== checked against' "$log" | sed 's/^== /   /' || true
check "the build command succeeds" succeeded "$log" $code
check "it ran the finished 32-bit program under Wine against the old version, which it brought to the new files byte for byte" \
  [ "$(summary "$log" check)" = "verified end to end: run under 32-bit Wine against each old version, it wrote both files byte for byte" ]
check "its summary: a patch updater, for the old version only" \
  [ "$(summary "$log" kind)" = "patches from 1 old version (old-version); a file of any other version is refused" ]
check "its summary: the new data file's size" \
  starts_with "$(summary "$log" kv_data.kvb)" "$new_dat_size bytes, digest "
check "its summary: the data file's patch, as the program carries it" \
  [ "$(version_detail "$log" old-version kv_data.kvb)" \
  = "patch $(resource_size "$work/Updater.exe" DAT_FROM_1) bytes (new file $new_dat_size bytes)" ]
check "its payloads: the patches and their index only" \
  [ "$(payload_resources "$work/Updater.exe")" = "DAT_FROM_1 EXE_FROM_1 PATCHES" ]

checks_passed "large patch"
