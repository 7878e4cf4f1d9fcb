#!/usr/bin/env bash
# Tests of the release engineers' build command, scripts/build-updater.sh:
# a signed release checked end to end by the command itself, its signature
# verified against the throw-away certificate that made it and broken by one
# flipped byte, the release summary, the delivered version and
# SOURCE_DATE_EPOCH, failures that leave no output and show no password, a
# reproducible build, the version read from the version resource although a
# payload holds its signature, patch updaters (their resources, their checks
# against each old version, their summary; with and without the whole
# files; and with files of 0 bytes), and the check driver's verdict on an
# update that cannot run.
#
# Needs the win32 preset built (test.sh builds it first): its sample game
# files are the files delivered, and its Updater.exe, built earlier in
# another folder from the same files, must equal the release build's.
#   tests/release/build_updater_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
unset SOURCE_DATE_EPOCH

preset=$PWD/build/win32
build=$PWD/build/release-test
work=$(mktemp -d "${TMPDIR:-/tmp}/build-updater-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
inputs="$work/new game files" # a space in the path, as in many real folders
out=$work/out
mkdir -p "$inputs" "$out"
exe=$inputs/NEW.EXE
dat=$inputs/NEW.kvb
cp "$preset/samples/TORUMIKA-1.1.exe" "$exe"
cp "$preset/samples/kv_data-1.1.kvb" "$dat"

# shellcheck source=tests/release/checks.sh
source tests/release/checks.sh

# A throw-away code-signing certificate: NAME.pfx (certificate and key, with
# a random password in NAME.password) and NAME.pem (the certificate alone).
make_certificate() {  # NAME
  local base=$work/$1
  openssl rand -hex 16 >"$base.password"
  openssl req -x509 -newkey rsa:2048 -noenc -days 2 -keyout "$base.key" -out "$base.pem" \
    -subj "/CN=$1/O=$(identity MAKER)" -addext extendedKeyUsage=codeSigning \
    -addext keyUsage=critical,digitalSignature 2>/dev/null
  openssl pkcs12 -export -inkey "$base.key" -in "$base.pem" -out "$base.pfx" \
    -passout "file:$base.password"
  rm "$base.key"
}
make_certificate signer
make_certificate stranger
password=$(<"$work/signer.password")
printf 'not the password\n' >"$work/wrong.password"

build_updater() {  # LOG ARGS...: the build command on the sample files (DAT_FILE: another data file), output in LOG
  local log=$1
  shift
  scripts/build-updater.sh "$exe" "${DAT_FILE:-$dat}" "$@" --build-dir "$build" >"$log" 2>&1
}
sha256() { sha256sum "$1" | cut -d' ' -f1; }
link_time_stamp() {  # the PE header's TimeDateStamp
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu4 -j $((header + 8)) -N4 "$1" | tr -d ' '
}
version_strings() {  # the version block's FileVersion and ProductVersion texts
  strings -el "$1" | sed -n '/^\(File\|Product\)Version$/{n;p}' | paste -sd' '
}
no_output() {  # OUTPUT: neither the program nor a partial one beside it
  [ ! -e "$1" ] && [ -z "$(find "$(dirname "$1")" -name '.partial-*')" ]
}

echo "== a signed release, checked end to end by the build command ($build)"
signed=$out/signed.exe
code=0
build_updater "$work/signed.log" "$signed" --sign "$work/signer.pfx" \
  --sign-password-file "$work/signer.password" || code=$?
check "the signed build succeeds" succeeded "$work/signed.log" $code
check "its summary: verified end to end" \
  grep -q '^check: *verified end to end' "$work/signed.log"
check "its summary: SHA-256 and size of the delivered file" \
  [ "$(summary "$work/signed.log" sha256) $(summary "$work/signed.log" size)" \
  = "$(sha256 "$signed") $(stat -c %s "$signed") bytes" ]
check "its summary: the project's version by default" \
  [ "$(summary "$work/signed.log" version)" = "file $(project_version), product $(project_version)" ]
for payload in "$exe_name $exe" "$dat_name $dat"; do
  read -r name file <<<"$payload"
  check "its summary: $name's size and CRC-32" starts_with "$(summary "$work/signed.log" "$name")" \
    "$(stat -c %s "$file") bytes, CRC-32 $(crc32 "$file") "
done
check "its summary: signed with SHA-256 by the given certificate" \
  grep -q "^signature: *Authenticode SHA-256; signer: CN = signer, O = $(identity MAKER);" "$work/signed.log"

echo "== the signature"
verifies() {  # PROGRAM CERTIFICATE
  osslsigncode verify -in "$1" -CAfile "$2" >"$work/verify.log" 2>&1
}
cp "$signed" "$out/flipped.exe"
middle=$(($(stat -c %s "$signed") / 2))
byte=$(od -An -tu1 -j $middle -N1 "$signed" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 0xFF)))" |
  dd of="$out/flipped.exe" bs=1 seek=$middle conv=notrunc status=none
check "osslsigncode verifies it against its certificate" verifies "$signed" "$work/signer.pem"
check "with a SHA-256 digest" grep -q '^Message digest algorithm *: SHA256' "$work/verify.log"
check "another certificate does not verify it" fails verifies "$signed" "$work/stranger.pem"
check "one flipped byte breaks it" fails verifies "$out/flipped.exe" "$work/signer.pem"

echo "== reproducible: the release build against the win32 preset's, built before in another folder"
release_program=$build/bin/Updater.exe
preset_program=$preset/bin/Updater.exe
check "the two were linked at different moments" \
  [ "$(stat -c %Y "$release_program")" != "$(stat -c %Y "$preset_program")" ]
check "the unsigned programs are byte-identical (SHA-256)" \
  [ "$(sha256 "$release_program")" = "$(sha256 "$preset_program")" ]
check "no link time stamp without SOURCE_DATE_EPOCH" [ "$(link_time_stamp "$release_program")" = 0 ]
check "the program names none of the build's folders" fails grep -qaF "$PWD" "$release_program"

echo "== an unsigned release of another game version, with SOURCE_DATE_EPOCH, not checked under Wine"
# Its data file holds what looks like the version block's fixed part (its
# signature BD 04 EF FE, then made-up versions) amid random bytes, which the
# container keeps as they are: the program holds it before its own version
# block.
lookalike=$work/lookalike.kvb
random_bytes() {  # COUNT SEED: the same bytes for the same seed (a number)
  head -c "$1" /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K "$(printf %032x "$2")" -iv "$(printf %032x 0)"
}
{
  random_bytes 70000 1
  printf '\xBD\x04\xEF\xFE\x00\x00\x01\x00\x34\x12\x78\x56\xBC\x9A\xF0\xDE'
  printf '\x34\x12\x78\x56\xBC\x9A\xF0\xDE'
  random_bytes 70000 2
  cat "$dat"
} >"$lookalike"
versioned=$out/versioned.exe
epoch=1700000000
code=0
SOURCE_DATE_EPOCH=$epoch DAT_FILE=$lookalike build_updater "$work/versioned.log" "$versioned" \
  --version 2.3.40.500 --no-verify || code=$?
check "the build succeeds" succeeded "$work/versioned.log" $code
first_offset() {  # FILE PERL-REGEX: the offset of the first match
  LC_ALL=C grep -obUaP "$2" "$1" | head -1 | cut -d: -f1
}
check "the program holds BD 04 EF FE before its version block" \
  [ "$(first_offset "$versioned" '\xBD\x04\xEF\xFE\x00\x00\x01\x00\x34\x12')" \
  -lt "$(first_offset "$versioned" 'V\x00S\x00_\x00V\x00E\x00R\x00S\x00I\x00O\x00N\x00')" ]
check "its version block: file and product version 2.3.40.500" \
  [ "$(version_strings "$versioned")" = "2.3.40.500 2.3.40.500" ]
for line in "version|file 2.3.40.500, product 2.3.40.500" "signature|unsigned (no --sign)" \
  "check|not verified end to end (--no-verify)"; do
  check "its summary: ${line/|/: }" [ "$(summary "$work/versioned.log" "${line%%|*}")" = "${line#*|}" ]
done
check "its link time stamp is SOURCE_DATE_EPOCH" [ "$(link_time_stamp "$versioned")" = $epoch ]

# The old versions a patch updater is built from, as installed games hold
# them (in folders whose paths have spaces), and the files it delivers: the
# sample game's executable of 1.2 and its data file of 1.1, so that version
# 1.1 has the new data file already.
old_versions="$work/old versions"
for version in 1.0 1.1; do
  mkdir -p "$old_versions/$version"
  cp "$preset/samples/versions/$version/"* "$old_versions/$version/"
done
patch_exe=$preset/samples/versions/1.2/$exe_name
patch_dat=$old_versions/1.1/$dat_name
mkdir -p "$work/incomplete"
cp "$patch_exe" "$work/incomplete/"
truncate -s 2G "$work/2GiB.kvb"

echo "== failures: a message, no output (an earlier one removed too), no password shown"
failure_case() {  # DESCRIPTION EXIT-CODE MESSAGE ARGS...
  local output=$out/failed.exe log=$work/failure.log code=0
  echo "an earlier program" >"$output"
  build_updater "$log" "$output" "${@:4}" || code=$?
  check "$1: fails with exit code $2" [ "$code" = "$2" ]
  check "$1: says \"$3\"" grep -qF -e "$3" "$log"
  check "$1: leaves no output" no_output "$output"
  check "$1: shows no password" fails grep -qF -e "$password" -e "not the password" "$log"
}
failure_case "a missing certificate" 1 "no such certificate file" \
  --sign "$work/missing.pfx" --sign-password-file "$work/signer.password"
failure_case "a wrong password" 1 "cannot open the certificate: wrong password" \
  --sign "$work/signer.pfx" --sign-password-file "$work/wrong.password"
failure_case "a certificate that is no PKCS#12 file" 1 "not a PKCS#12 (.pfx) file" \
  --sign "$work/signer.pem" --sign-password-file "$work/signer.password"
failure_case "a time-stamp server that cannot be reached" 1 "the time-stamp server was http://127.0.0.1:1/" \
  --sign "$work/signer.pfx" --sign-password-file "$work/signer.password" \
  --timestamp-url http://127.0.0.1:1/
WINE64=/bin/false failure_case "Wine that cannot run the check" 1 "did not run the update to its end"
failure_case "an old version's folder without its data file" 1 \
  "--from $work/incomplete: it holds no $dat_name" --from "$old_versions/1.0" --from "$work/incomplete"
failure_case "an old version given twice" 1 "--from $old_versions/1.0 is given twice" \
  --from "$old_versions/1.0" --from "$old_versions/1.1" --from "$old_versions/1.0"
failure_case "--with-whole-files without --from" 2 "--with-whole-files goes with --from" \
  --with-whole-files
DAT_FILE=$work/2GiB.kvb failure_case "a data file of 2 GiB, carried whole" 1 \
  "a patch updater (--from OLD_GAME_DIR, without --with-whole-files) has no such limit"
DAT_FILE=$work/2GiB.kvb failure_case "a data file of 2 GiB, carried whole with --with-whole-files" 1 \
  "without --with-whole-files the updater carries only the patches" \
  --from "$old_versions/1.0" --with-whole-files
check "the password is in no output of the build command, nor in its build folder" \
  fails grep -rqF "$password" "$work"/*.log "$build"

echo "== patch updaters for players of 1.0 and 1.1 (and of 1.0b), checked end to end by the build command"
ybpack=$(sed -n 's/^UPDATER_HOST_TOOLS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")/bin/ybpack
whole_file_own_size=$(own_size "$work/signed.log")
# A re-release of 1.0 with the same files, which players may have instead.
mkdir -p "$old_versions/1.0b"
cp "$old_versions/1.0/"* "$old_versions/1.0b/"
# A set's table: its header, an entry for each version, and its digest.
set_table_bytes() { echo $((16 + 32 * $1 + 16)); }
# Each kind: OPTION|VERSIONS|RESOURCES|KIND|CHECK|CASES|DATA FILE, the
# summary's kind and check lines, the install folders the check ran it on,
# and how the data file is carried. Each executable differs from the new
# one and the two of 1.0 and 1.1 from each other: a set for them; the data
# file of 1.1 is the new one, 1.0's (and 1.0b's, the same) differs: a patch.
for kind in \
  "|1.0 1.1 1.0b|DAT_FROM_1 EXE_FROM_SET PATCHES|patches from 3 old versions (1.0, 1.1, 1.0b); a file of any other version is refused|verified end to end: run under 32-bit Wine against each old version, it wrote both files byte for byte|old version 1.0, old version 1.1, old version 1.0b|a single patch, not a set: 1.0, 1.0b hold the same file, the only one that differs from the new one" \
  "--with-whole-files|1.0 1.1|CHECKSUMS DAT DAT_FROM_1 EXE EXE_FROM_SET PATCHES|patches from 2 old versions (1.0, 1.1), and the whole files for any other|verified end to end: run under 32-bit Wine against each old version and against files of no known version, it wrote both files byte for byte|old version 1.0, old version 1.1, files of no known version|a single patch, not a set: only 1.0 has a file that differs from the new one"; do
  IFS='|' read -r option versions resources kind_text check_text cases dat_carried <<<"$kind"
  read -ra versions <<<"$versions"
  name="patch updater${option:+ $option}"
  program=$out/patch${option}.exe log=$work/patch${option}.log code=0
  from=()
  for version in "${versions[@]}"; do
    from+=(--from "$old_versions/$version")
  done
  scripts/build-updater.sh "$patch_exe" "$patch_dat" "$program" "${from[@]}" ${option:+"$option"} \
    --build-dir "$build" >"$log" 2>&1 || code=$?
  check "$name: the build succeeds" succeeded "$log" $code
  [ "$code" = 0 ] || continue
  grep '^== checked against' "$log" | sed 's/^== /   /' || true
  check "$name: its check ran it on $cases" [ "$(grep '^== checked against' "$log" |
    sed 's/^== checked against \(.*\) in [0-9]* s:.*/\1/' | paste -sd, | sed 's/,/, /g')" = "$cases" ]
  check "$name: its summary says so" [ "$(summary "$log" check)" = "$check_text" ]
  check "$name: its check told the updater's private memory each time" \
    [ "$(grep -c "^== checked against .*private memory: [0-9.]* MiB idle, [0-9.]* MiB at its peak" "$log")" \
    = "$(grep -c '^== checked against' "$log")" ]
  check "$name: its payloads are $resources (1.1 has the new data file: no patch for it)" \
    [ "$(payload_resources "$program")" = "$resources" ]
  check "$name: its summary says which kind it is" [ "$(summary "$log" kind)" = "$kind_text" ]
  for entry in "$exe_name $patch_exe" "$dat_name $patch_dat"; do
    read -r file new <<<"$entry"
    line=$(summary "$log" "$file")
    check "$name: its summary: the new $file's size and content digest" \
      ends_with "$line" ", digest $(content_digest "$ybpack" "$new")"
    if [ -n "$option" ]; then
      check "$name: its summary: the new $file's CRC-32, as for whole files" \
        starts_with "$line" "$(stat -c %s "$new") bytes, CRC-32 $(crc32 "$new") ("
    else
      check "$name: its summary: the new $file's size" starts_with "$line" "$(stat -c %s "$new") bytes, digest"
    fi
  done
  for version in "${versions[@]}"; do
    old=$old_versions/$version
    check "$name: its summary: $version by its folder's name, with its files' digests" \
      [ "$(summary "$log" "from $version")" = "$exe_name $(content_digest "$ybpack" "$old/$exe_name"), $dat_name $(content_digest "$ybpack" "$old/$dat_name")" ]
  done

  # The executable's set: its shared content, and what each version adds
  # on top, which with the set's table make up the resource the program
  # carries; 1.0b, of 1.0's files, is served as 1.0.
  set_size=$(resource_size "$program" EXE_FROM_SET)
  names=$(printf ', %s' "${versions[@]}")
  carried=$(carried_detail "$log" "$exe_name")
  pattern="^a patch set for ${names#, }: shared content ([0-9]+) bytes \(its patch ([0-9]+) bytes\), $set_size bytes in all$"
  check "$name: its summary: the executable carried as one patch set for every version, $set_size bytes in all (\"$carried\")" \
    matches "$carried" "$pattern"
  # (The sample executables differ in a few bytes, which the versions' own
  # patches may code for less than sharing them costs: the shared content
  # may be empty.)
  shared_patch=${BASH_REMATCH[2]:-0}
  own_patches=()
  for version in "${versions[@]}"; do
    detail=$(version_detail "$log" "$version" "$exe_name")
    # (A version whose own patch is hardly larger than one that copies
    # from the shared content keeps it, and decodes none.)
    pattern="^in the patch set: (([0-9]+) bytes on top of the shared content|its own patch, ([0-9]+) bytes, from its old file alone: no shared content) \(new file $(stat -c %s "$patch_exe") bytes\)"
    same=""
    [ "$version" != 1.0b ] || same=", the same file as 1.0's"
    check "$name: its summary: $exe_name from $version: in the patch set$same (\"$detail\")" \
      matches "$detail" "$pattern$same$"
    [ "$version" = 1.0b ] || own_patches+=("${BASH_REMATCH[2]}${BASH_REMATCH[3]}")
  done
  check "$name: the shared content's patch and the versions' own, with the set's table, are the set the program carries ($shared_patch + ${own_patches[*]} + its table = $set_size bytes)" \
    [ $((shared_patch + ${own_patches[0]} + ${own_patches[1]} + $(set_table_bytes 2))) = "$set_size" ]

  # The data file: a single patch, and why.
  check "$name: its summary: the data file carried as a single patch, and why" \
    [ "$(carried_detail "$log" "$dat_name")" = "$dat_carried" ]
  patch="patch $(resource_size "$program" DAT_FROM_1) bytes (new file $(stat -c %s "$patch_dat") bytes)"
  for entry in "1.0|$patch" "1.1|unchanged, the new file already: no patch" \
    "1.0b|$patch, the same file as 1.0's"; do
    version=${entry%%|*} expected=${entry#*|}
    [[ " ${versions[*]} " == *" $version "* ]] || continue
    check "$name: its summary: $dat_name from $version: $expected" \
      [ "$(version_detail "$log" "$version" "$dat_name")" = "$expected" ]
  done
  own=$(own_size "$log")
  check "$name: its own size, without the patches and the index, is the whole-file updater's ($own and $whole_file_own_size bytes, within the 4 KiB of a section's alignment)" \
    [ $((own > whole_file_own_size ? own - whole_file_own_size : whole_file_own_size - own)) -lt 4096 ]
done

echo "== files of 0 bytes: a new data file of 0 bytes, an old version whose files are of 0 bytes"
# 1.2's executable and an empty data file, for players of "with-data" (1.0's
# executable, 1.1's data file: the data file is patched to nothing) and of
# "empty" (both files of 0 bytes: the executable rebuilt from nothing, the
# data file new already); with the whole files, for any other.
zero=$work/zero
mkdir -p "$zero/new" "$zero/with-data" "$zero/empty"
cp "$patch_exe" "$zero/new/"
cp "$old_versions/1.0/$exe_name" "$old_versions/1.1/$dat_name" "$zero/with-data/"
: >"$zero/new/$dat_name"
: >"$zero/empty/$exe_name"
: >"$zero/empty/$dat_name"
log=$work/zero.log code=0
scripts/build-updater.sh "$zero/new/$exe_name" "$zero/new/$dat_name" "$out/zero.exe" \
  --from "$zero/with-data" --from "$zero/empty" --with-whole-files --build-dir "$build" >"$log" 2>&1 ||
  code=$?
check "files of 0 bytes: the build succeeds, its check run on each old version and on files of no known version" \
  [ "$code $(grep -c '^== checked against .*both files written byte for byte' "$log")" = "0 3" ]
check "files of 0 bytes: its summary: the new data file of 0 bytes" \
  starts_with "$(summary "$log" "$dat_name")" "0 bytes, CRC-32 00000000 ("
check "files of 0 bytes: its summary: the empty executable in the set with 1.0's, the empty data file the new one" \
  matches "$(version_detail "$log" empty "$exe_name") | $(version_detail "$log" empty "$dat_name")" \
  "^in the patch set: ([0-9]+ bytes on top of the shared content|its own patch, [0-9]+ bytes, from its old file alone: no shared content) \(new file $(stat -c %s "$patch_exe") bytes\) \| unchanged, the new file already: no patch$"
check "files of 0 bytes: its payloads: a set for the executable, a patch for the data file" \
  [ "$(payload_resources "$out/zero.exe")" = "CHECKSUMS DAT DAT_FROM_1 EXE EXE_FROM_SET PATCHES" ]

echo "== the check driver on an updater that finds no install folder (in the test prefix)"
registry_key=$(identity REGISTRY_KEY)
scripts/wine-run.sh reg delete "HKCU\\${registry_key%\\*}" /f >/dev/null 2>&1 || true
code=0
scripts/wine-run.sh "$preset/bin/release_check_driver.exe" "Z:${preset//\//\\}\\bin\\Updater.exe" \
  >"$work/driver.log" 2>&1 || code=$?
check "the driver fails" [ "$code" != 0 ]
check "and says what showed instead of the main window" \
  grep -q 'instead of the main window it showed a window of class TForm3' "$work/driver.log"

checks_passed release
