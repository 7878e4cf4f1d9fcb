#!/usr/bin/env bash
# Builds a release updater (32-bit Windows) that delivers the given game files.
#
#   scripts/build-updater.sh NEW_EXE NEW_DAT [OUTPUT.exe] [options]
#
# NEW_EXE and NEW_DAT are the new versions of the game's executable and data
# file (named in resources/game_identity.txt).
#
#   --from OLD_GAME_DIR       make a patch updater: it carries, for each game
#                             file, a patch from the version installed in
#                             OLD_GAME_DIR (a folder holding its two game
#                             files), where that file differs; give
#                             --from once for each older version to update.
#                             A file that differs in two or more versions
#                             is carried as one patch set for them all,
#                             its new content once
#   --with-whole-files        a patch updater carries the whole new files too,
#                             for a player whose file is of no version given
#                             (files below 2 GiB, as without --from)
#   --version X.Y.Z.W         the game version delivered: the program's file and
#                             product version (default: the project's version)
#   --sign CERT.pfx           sign the program (Authenticode, SHA-256) with the
#                             certificate and key in this PKCS#12 file
#   --sign-password-file FILE the PKCS#12 file's password, on the first line of FILE
#   --timestamp-url URL       have the signature time-stamped by this RFC 3161 server
#   --level best|fast         how hard to pack the files (default: best, the
#                             smallest program; fast packs several times faster)
#   --no-verify               do not run the finished program under Wine
#   --build-dir DIR           the build folder (default: build/release); it
#                             keeps a clean Wine prefix for the check too
#
# The files are packed (at the best ratio unless asked otherwise), checked by
# decoding them back, and embedded with their CRC-32 checksums; with --from,
# patches and patch sets are made and checked instead (and the files packed
# too with --with-whole-files). A program of 1 GiB or more is refused: 32-bit Windows
# may not start it. The finished program, signed when asked, is run under
# 32-bit Wine against throw-away install folders, one holding a copy of each
# old version given (and one of files of no known version, where it carries
# the whole files), and must write exactly the given files each time, leaving
# nothing else behind. Only then is it written to OUTPUT.exe (default:
# BUILD-DIR/Updater.exe); when anything fails there is none.
set -euo pipefail

usage() {  # EXIT-CODE: the text above; on standard error unless asked for
  local text
  text=$(sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//')
  if [ "$1" = 0 ]; then echo "$text"; else echo "$text" >&2; fi
  exit "$1"
}
die() {
  echo "build-updater: $*" >&2
  exit 1
}

# ---- arguments ----
positional=() old_dirs=()
version="" cert="" password_file="" timestamp_url="" verify=1 build_dir="" level=best
whole_files=0
while (($#)); do
  case $1 in
    --version | --sign | --sign-password-file | --timestamp-url | --build-dir | --level | --from)
      (($# >= 2)) || die "$1 needs a value"
      case $1 in
        --from) old_dirs+=("$2") ;;
        --version) version=$2 ;;
        --level) level=$2 ;;
        --sign) cert=$2 ;;
        --sign-password-file) password_file=$2 ;;
        --timestamp-url) timestamp_url=$2 ;;
        --build-dir) build_dir=$2 ;;
      esac
      shift 2
      ;;
    --no-verify) verify=0 && shift ;;
    --with-whole-files) whole_files=1 && shift ;;
    -h | --help) usage 0 ;;
    -*) echo "build-updater: unknown option $1" >&2 && usage 2 ;;
    *) positional+=("$1") && shift ;;
  esac
done
((${#positional[@]} == 2 || ${#positional[@]} == 3)) || usage 2
[ "$level" = best ] || [ "$level" = fast ] || die "--level is best or fast, not '$level'"

# Paths as the caller gave them, before the script moves to the project.
absolute() { [ -z "$1" ] || realpath -m "$1"; }
exe=$(absolute "${positional[0]}")
dat=$(absolute "${positional[1]}")
output=$(absolute "${positional[2]:-}")
cert=$(absolute "$cert")
password_file=$(absolute "$password_file")
build_dir=$(absolute "$build_dir")
for i in "${!old_dirs[@]}"; do
  old_dirs[i]=$(absolute "${old_dirs[i]}")
done
cd "$(dirname "$0")/.."
# shellcheck source=scripts/identity.sh
source scripts/identity.sh
exe_name=$(identity EXE_FILE)
dat_name=$(identity DAT_FILE)
exe_resource=$(identity EXE_RESOURCE)
dat_resource=$(identity DAT_RESOURCE)
build=${build_dir:-$PWD/build/release}
output=${output:-$build/Updater.exe}

[ ! -d "$output" ] || die "$output is a folder"
# Whatever fails from here on, no program is left at OUTPUT.exe, not even an
# earlier one that could be taken for this build's.
rm -f "$output"
if ((whole_files && ${#old_dirs[@]} == 0)); then
  echo "build-updater: --with-whole-files goes with --from (an updater without --from carries the whole files anyway)" >&2
  usage 2
fi
# An updater without --from carries the whole files, as does one with
# --with-whole-files.
((${#old_dirs[@]} == 0)) && whole_files=1
for file in "$exe" "$dat"; do
  [ -f "$file" ] || die "$file: no such file"
done
# A container holds its sizes as signed 32-bit numbers (README, Limits).
if ((whole_files)); then
  for file in "$exe" "$dat"; do
    size=$(stat -c %s "$file")
    ((size < 2 ** 31)) && continue
    if ((${#old_dirs[@]})); then
      die "$file is $size bytes: too large to carry whole (files below 2 GiB, 2147483648 bytes);" \
        "without --with-whole-files the updater carries only the patches, which have no such limit"
    fi
    die "$file is $size bytes: too large to carry whole (files below 2 GiB, 2147483648 bytes);" \
      "a patch updater (--from OLD_GAME_DIR, without --with-whole-files) has no such limit"
  done
fi
# Each older version as an installed game holds it; the build refers to the
# folders by their paths in a list, so those must not hold its separators.
for old_dir in "${old_dirs[@]}"; do
  [ -d "$old_dir" ] || die "--from $old_dir: no such folder"
  for name in "$exe_name" "$dat_name"; do
    [ -f "$old_dir/$name" ] ||
      die "--from $old_dir: it holds no $name (a folder of an installed version holds $exe_name and $dat_name)"
  done
  [[ "$old_dir" != *[\;\|]* ]] || die "--from $old_dir: a folder whose path holds ';' or '|' cannot be given"
done
duplicate=$(printf '%s\n' "${old_dirs[@]}" | sort | uniq -d | head -1)
[ -z "$duplicate" ] || die "--from $duplicate is given twice"
if [ -z "$cert" ] && { [ -n "$password_file" ] || [ -n "$timestamp_url" ]; }; then
  die "--sign-password-file and --timestamp-url go with --sign"
fi
[ -z "$cert" ] || [ -f "$cert" ] || die "$cert: no such certificate file"
[ -z "$password_file" ] || [ -r "$password_file" ] || die "$password_file: cannot read the password file"

work=$(mktemp -d "${TMPDIR:-/tmp}/build-updater.XXXXXX")
staged=""
cleanup() {
  rm -rf "$work"
  [ -z "$staged" ] || rm -f "$staged"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the certificate, checked before the build takes its time ----
# The password reaches openssl and osslsigncode only as a file name.
pkcs12() {  # openssl pkcs12 ARGS... on the certificate, with its password
  local password_source=pass:
  [ -z "$password_file" ] || password_source=file:$password_file
  openssl pkcs12 -legacy -in "$cert" -passin "$password_source" "$@" </dev/null
}

signer=""
check_certificate() {
  local password="no --sign-password-file"
  [ -z "$password_file" ] || password="read from $password_file"
  pkcs12 -noout ||
    die "$cert: cannot open the certificate: wrong password ($password), or not a PKCS#12 (.pfx) file"
  pkcs12 -nokeys -clcerts -out "$work/signer.pem" 2>/dev/null && [ -s "$work/signer.pem" ] ||
    die "$cert: holds no certificate"
  openssl x509 -in "$work/signer.pem" -noout -checkend 0 >/dev/null ||
    die "$cert: the certificate has expired ($(openssl x509 -in "$work/signer.pem" -noout -enddate))"
  signer=$(openssl x509 -in "$work/signer.pem" -noout -subject)
  signer=${signer#subject=}
}
if [ -n "$cert" ]; then
  check_certificate
fi

mkdir -p "$(dirname "$output")"

# ---- build ----
if ! ./scripts/install-deps.sh; then
  ((verify == 0)) || die "the packages the build and its check need are not all usable (see above)"
  echo "build-updater: going on without Wine (--no-verify)" >&2
fi
patch_from=$(
  IFS=';'
  echo "${old_dirs[*]}"
)
with_whole_files=OFF
((${#old_dirs[@]} == 0 || whole_files == 0)) || with_whole_files=ON
cmake --preset win32 -B "$build" -DBUILD_TESTING=OFF \
  -DUPDATER_PAYLOAD_EXE="$exe" -DUPDATER_PAYLOAD_DAT="$dat" \
  -DUPDATER_PATCH_FROM="$patch_from" -DUPDATER_WITH_WHOLE_FILES="$with_whole_files" \
  -DUPDATER_DELIVERED_VERSION="$version" -DUPDATER_PACK_LEVEL="$level" >/dev/null ||
  die "configuring $build failed (see above)"
payloads=$build/payloads/Updater
host_tools=$(sed -n 's/^UPDATER_HOST_TOOLS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")

# ---- a program 32-bit Windows can start ----
# Windows maps a program into its process in one piece, and a 32-bit process
# has 2 GB of address space for it, the system's DLLs, the heap and the
# stacks. Under 32-bit Wine here a program of 1,058,754,560 bytes started and
# one of 1,074,929,664 did not (README, Limits).
program_limit=$((1024 * 1024 * 1024))
refuse_program_size() {  # WHAT: what is too large, and its size
  local advice
  if ((${#old_dirs[@]} == 0)); then
    advice="a patch updater (--from OLD_GAME_DIR) carries only what changed"
  elif ((whole_files)); then
    advice="without --with-whole-files it carries only the patches"
  else
    advice="its patches are that large: give fewer --from versions, or build one updater for each"
  fi
  die "$1: 32-bit Windows may not start a program of 1 GiB ($program_limit bytes) or more" \
    "(README, Limits); $advice"
}
# The files the payload script embeds (payloads.rc, and the patches' script
# it includes), one a line.
payload_files() {
  local embedded='s/^[A-Z0-9_]* RCDATA "\(.*\)"$/\1/p' included
  sed -n "$embedded" "$payloads/payloads.rc"
  sed -n 's/^#include "\(.*\)"$/\1/p' "$payloads/payloads.rc" | while IFS= read -r included; do
    sed -n "$embedded" "$included"
  done
}

# The payloads first: the two packs are independent steps of the build,
# which runs several steps at once, so they run side by side, each parsing
# its file's parts on every core. The program holds them all, so once they
# are made a program that would be too large is refused, before the long
# compiling and linking of a program that large.
cmake --build "$build" --target Updater_resources
payload_size=0
while IFS= read -r file; do
  payload_size=$((payload_size + $(stat -c %s "$file")))
done < <(payload_files)
((payload_size < program_limit)) ||
  refuse_program_size "its payloads are $payload_size bytes, and the program holds them all"
cmake --build "$build" --target Updater release_check_driver
scripts/check_program.sh i686-w64-mingw32-objdump "$build/bin/Updater.exe" PE32

# ---- the program to deliver, beside OUTPUT.exe until it has passed ----
staged=$(mktemp --suffix="-$(basename "$output")" "$(dirname "$output")/.partial-XXXXXX")
sign() {  # UNSIGNED SIGNED
  local options=(-pkcs12 "$cert" -h sha256 -n "$(identity UPDATER_DESCRIPTION)")
  [ -z "$password_file" ] || options+=(-readpass "$password_file")
  [ -z "$timestamp_url" ] || options+=(-ts "$timestamp_url")
  echo "== signing with $signer"
  # A time-stamp server that never answers must not hold the release up for ever.
  timeout 300 osslsigncode sign "${options[@]}" -in "$1" -out "$2" </dev/null ||
    die "signing failed (see above)${timestamp_url:+; the time-stamp server was $timestamp_url}"
}
if [ -n "$cert" ]; then
  rm -f "$staged"  # osslsigncode writes its output anew
  sign "$build/bin/Updater.exe" "$staged"
else
  cp "$build/bin/Updater.exe" "$staged"
fi

# ---- the program's own size, known now: the exact limit ----
# The payloads alone were below the limit; with the program's code they may
# not be.
program_size=$(stat -c %s "$staged")
((program_size < program_limit)) || refuse_program_size "the program is $program_size bytes"

# ---- the old versions, as the summary and the check name them ----
# Each by its folder's name; by its whole path where two share a name.
version_names=()
for old_dir in "${old_dirs[@]}"; do
  version_names+=("$(basename "$old_dir")")
done
if [ -n "$(printf '%s\n' "${version_names[@]}" | sort | uniq -d)" ]; then
  version_names=("${old_dirs[@]}")
fi

# ---- the end-to-end check of that very file ----
# The program is run under 32-bit Wine in a throw-away prefix (a copy of a
# clean one that the build folder keeps), through the release check driver,
# against a throw-away install folder for each case: a copy of each old
# version given (sparse where the file is, so a data file of several GiB
# costs little), and files of no known version where the program carries
# the whole files. Each time it must write exactly the new
# files and leave nothing else behind; the folder is removed after its case,
# so a multi-GiB game is on the disk once.
check_names=() check_sources=()
for i in "${!old_dirs[@]}"; do
  check_names+=("old version ${version_names[i]}")
  check_sources+=("${old_dirs[i]}")
done
if ((whole_files)); then
  check_names+=("files of no known version")
  check_sources+=("")
fi

# Runs PROGRAM against one case's install folder (in the Wine session of
# check_in_wine) and compares what it wrote with the new files.
check_case() {  # PROGRAM NAME OLD-GAME-FOLDER (empty: files of no known version)
  local game=$work/game log=$work/check.log started=$SECONDS
  rm -rf "$game"
  mkdir -p "$game"
  if [ -n "$3" ]; then
    cp --sparse=always "$3/$exe_name" "$3/$dat_name" "$game/" ||
      die "cannot copy $3 into a throw-away install folder (see above)"
  else
    printf 'old game\n' >"$game/$exe_name"
    printf 'old data\n' >"$game/$dat_name"
  fi
  echo "== checking against $2: the finished program under 32-bit Wine, on a throw-away install folder"
  wine64 reg add "HKCU\\$(identity REGISTRY_KEY)" /v "$(identity INSTALL_DIR_VALUE)" \
    /d "$(wine_path "$game")\\" /f \
    >/dev/null 2>&1
  # The driver gives up on a program that stops answering; Wine itself
  # hanging is ended after 20 minutes.
  local verdict=0 driver
  wine64 "$build/bin/release_check_driver.exe" "$(wine_path "$1")" >"$log" 2>&1 &
  driver=$!
  if ! timeout 1200 tail --pid="$driver" -s 0.1 -f /dev/null; then
    echo "build-updater: the check has not ended after 20 minutes; stopping Wine" >&2
    "$WINESERVER" -k 2>/dev/null || true
  fi
  wait "$driver" || verdict=$?
  cat "$log"
  ((verdict == 0)) || die "against $2, the finished program did not run the update to its end" \
    "(see above); where Wine cannot run, --no-verify skips this check"
  cmp -s "$exe" "$game/$exe_name" || die "against $2, the $exe_name it wrote differs from $exe"
  cmp -s "$dat" "$game/$dat_name" || die "against $2, the $dat_name it wrote differs from $dat"
  local left
  left=$(find "$game" -mindepth 1 ! -name "$exe_name" ! -name "$dat_name" -printf '%f ')
  [ -z "$left" ] || die "against $2, the update left files behind in the install folder: $left"
  rm -rf "$game"
  local memory
  memory=$(sed -n 's/^release check: private memory: //p' "$log")
  echo "== checked against $2 in $((SECONDS - started)) s: both files written byte for byte," \
    "nothing left behind; the updater's private memory: ${memory:-not told}"
}

check_in_wine() {  # PROGRAM: every case, in one Wine session
  (
    # A clean prefix, made once in the build folder (on no display) and
    # never run in; each check runs in a copy of it, removed after. (Making
    # a prefix takes a quarter of a minute and more, copying one a moment.)
    export WINEPREFIX=$build/wineprefix
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh
    (
      unset DISPLAY
      ensure_wine_prefix && "$WINESERVER" -w
    )
    export WINEPREFIX=$build/wineprefix-check
    copy_wine_prefix "$build/wineprefix" ||
      die "cannot copy the clean Wine prefix $build/wineprefix for the check (see above)"
    UPDATER_PRIVATE_DISPLAY=1 start_wine_session 1024x768
    # However it ends, Wine is gone before the copy is removed.
    trap 'stop_wine_session; "$WINESERVER" -w 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
    # Called in a condition, where errors do not end the shell: each step's
    # failure ends it by hand (die).
    for i in "${!check_names[@]}"; do
      check_case "$1" "${check_names[i]}" "${check_sources[i]}"
    done
  )
}

check_result="not verified end to end (--no-verify)"
if ((verify)); then
  check_in_wine "$staged" || exit 1
  if ((${#old_dirs[@]} == 0)); then
    check_result="verified end to end: run under 32-bit Wine, it wrote both files byte for byte"
  else
    check_result="verified end to end: run under 32-bit Wine against each old version"
    ((whole_files == 0)) || check_result+=" and against files of no known version"
    check_result+=", it wrote both files byte for byte"
  fi
fi

# ---- delivery and summary ----
ybpack=$host_tools/bin/ybpack
# A game file's line: its size and CRC-32 from the checksum record embedded
# beside the whole files, which the updater checks, and the size of their
# token stream; a patch updater's content digest of it, from the patch index.
payload_line() {  # KIND NAME
  local kind="" crc size digest line=""
  if ((whole_files)); then
    read -r kind crc size < <(grep "^$1 " "$payloads/$(identity CHECKSUMS_RESOURCE).txt")
    [ "$kind" = "$1" ] || die "the checksum record has no line for $1"
    # The container is its 16-byte header and the packed token stream.
    line="$size bytes, CRC-32 $crc (packed: $(($(stat -c %s "$payloads/$1.yb") - 16)) bytes)"
  fi
  if ((${#old_dirs[@]})); then
    read -r kind size digest _ < <(grep "^$1 " "$payloads/$(identity PATCH_INDEX_RESOURCE).txt")
    [ "$kind" = "$1" ] || die "the patch index has no line for $1"
    line=${line:-$size bytes}
    line+=", digest $digest"
  fi
  printf '%-15s %s\n' "$2:" "$line"
}
# The functions below run in command substitutions, where a failure does
# not end the script by itself: each one that dies is called as
# `x=$(f) || exit 1`, which passes the failure on.
#
# Which patch serves the NUMBER-th --from's file of payload KIND, as the
# build made them (cmake/MakePatches.cmake): "RESOURCE PLACE", "- 0" where
# the file is the new one already; PLACE is the version's place in a set.
patch_plan() {  # KIND NUMBER
  local line
  line=$(sed -n "s/^$1 $2 //p" "$payloads/patch_plan.txt")
  [ -n "$line" ] || die "the patch plan in $payloads has no line for $1 of --from number $2"
  echo "$line"
}
# A patch resource's file, and what ybpack info tells of it (asked once).
patch_file() {  # RESOURCE
  local file
  for file in "$payloads/$1.patch" "$payloads/$1.set"; do
    [ ! -f "$file" ] || { echo "$file" && return; }
  done
  die "the patch $1 is missing from $payloads"
}
patch_info() {  # RESOURCE
  local info=$work/$1.info file
  if [ ! -f "$info" ]; then
    file=$(patch_file "$1") || exit 1
    "$ybpack" info "$file" >"$info.partial" || die "cannot read the header of $file"
    mv "$info.partial" "$info"
  fi
  cat "$info"
}
is_set() {  # RESOURCE (its info read before)
  grep -q '^patch set:' "$work/$1.info"
}
# The digest of a version's old file and its own patch's bytes, of a single
# patch or of the version at PLACE in a set: "DIGEST BYTES", and for a set's
# version "shared" or, where its patch needs no shared content, "alone".
patch_version() {  # RESOURCE PLACE
  local info found
  info=$(patch_info "$1") || exit 1
  if is_set "$1"; then
    found=$(sed -n -e 's/^version: *[0-9]* bytes \([0-9A-F]*\), its patch \([0-9]*\) bytes$/\1 \2 shared/p' \
      -e 's/^version: *[0-9]* bytes \([0-9A-F]*\), from its old file alone, its patch \([0-9]*\) bytes$/\1 \2 alone/p' \
      <<<"$info" | sed -n "$2p")
  else
    found="$(sed -n 's/^old digest: *//p' <<<"$info") $(stat -c %s "$(patch_file "$1")")"
  fi
  [[ $found =~ ^[0-9A-F]+\ [0-9]+(\ shared|\ alone)?$ ]] || die "cannot read version $2 of $(patch_file "$1")"
  echo "$found"
}
# An old version's lines: the content digests of its two files (as the
# patch or set that serves each records them, or the new file's, which it
# equals where nothing does), then what serves each: its patch's size
# beside the new file's, or in a set what the version adds on top of the
# shared content.
version_lines() {  # NUMBER NAME: the old version of the NUMBER-th --from
  local entry kind name size digest plan resource place found bytes use first detail
  local digests=() lines=()
  for entry in "$exe_resource $exe_name" "$dat_resource $dat_name"; do
    read -r kind name <<<"$entry"
    read -r _ size digest _ < <(grep "^$kind " "$payloads/$(identity PATCH_INDEX_RESOURCE).txt")
    plan=$(patch_plan "$kind" "$1") || exit 1
    read -r resource place <<<"$plan"
    if [ "$resource" = - ]; then
      detail="unchanged, the new file already: no patch"
    else
      found=$(patch_version "$resource" "$place") || exit 1
      read -r digest bytes use <<<"$found"
      if [ "$use" = alone ]; then
        detail="in the patch set: its own patch, $bytes bytes, from its old file alone: no shared content (new file $size bytes)"
      elif is_set "$resource"; then
        detail="in the patch set: $bytes bytes on top of the shared content (new file $size bytes)"
      else
        detail="patch $bytes bytes (new file $size bytes)"
      fi
      # A version holding the same file as one before it is served as that one.
      first=$(grep "^$kind [0-9]* $resource $place$" "$payloads/patch_plan.txt" | head -1 |
        cut -d' ' -f2)
      ((first == $1)) || detail+=", the same file as ${version_names[first - 1]}'s"
    fi
    lines+=("$(printf '  %-14s %s' "$name:" "$detail")")
    digests+=("$name $digest")
  done
  printf '%-15s %s, %s\n' "from $2:" "${digests[0]}" "${digests[1]}"
  printf '%s\n' "${lines[@]}"
}
# How an updater of two or more old versions carries a game file: a patch
# set (its shared content, and the set's size in all), or why not.
carried_line() {  # KIND
  local number plan resource="" differing=() names info shared
  for number in "${!old_dirs[@]}"; do
    plan=$(patch_plan "$1" $((number + 1))) || exit 1
    [ "${plan%% *}" = - ] && continue
    resource=${plan%% *}
    differing+=("${version_names[number]}")
  done
  names=$(printf ', %s' "${differing[@]}")
  names=${names#, }
  if [ -z "$resource" ]; then
    echo "nothing: every old version has the new file already"
    return
  fi
  info=$(patch_info "$resource") || exit 1
  if is_set "$resource"; then
    shared=$(sed -n 's/^shared content: *\([0-9]*\) bytes, in a patch of \([0-9]*\) bytes$/\1 bytes (its patch \2 bytes)/p' <<<"$info")
    [ -n "$shared" ] || die "cannot read the shared content of $(patch_file "$resource")"
    echo "a patch set for $names: shared content $shared, $(stat -c %s "$(patch_file "$resource")") bytes in all"
  elif ((${#differing[@]} == 1)); then
    echo "a single patch, not a set: only $names has a file that differs from the new one"
  else
    echo "a single patch, not a set: $names hold the same file, the only one that differs from the new one"
  fi
}
kind_line() {
  if ((${#old_dirs[@]} == 0)); then
    echo "whole files: it writes both game files, whatever version they are"
    return
  fi
  local names versions="old versions"
  names=$(printf ', %s' "${version_names[@]}")
  ((${#old_dirs[@]} > 1)) || versions="old version"
  if ((whole_files)); then
    echo "patches from ${#old_dirs[@]} $versions (${names#, }), and the whole files for any other"
  else
    echo "patches from ${#old_dirs[@]} $versions (${names#, }); a file of any other version is refused"
  fi
}
# The version as the program's version resource states it.
program_version=$("$host_tools/bin/pe_version" "$staged") ||
  die "cannot read the finished program's version (see above)"
exe_line=$(payload_line "$exe_resource" "$exe_name")
dat_line=$(payload_line "$dat_resource" "$dat_name")
if ((${#old_dirs[@]} > 1)); then
  carried=$(carried_line "$exe_resource")
  exe_line+=$'\n'$(printf '  %-14s %s' "carried:" "$carried")
  carried=$(carried_line "$dat_resource")
  dat_line+=$'\n'$(printf '  %-14s %s' "carried:" "$carried")
fi
version_summary=""
for i in "${!old_dirs[@]}"; do
  version_summary+=$(version_lines $((i + 1)) "${version_names[i]}")$'\n'
done

chmod 0755 "$staged"
mv -f "$staged" "$output"
staged=""

signature="unsigned (no --sign)"
if [ -n "$cert" ]; then
  signature="Authenticode SHA-256; signer: $signer; "
  if [ -n "$timestamp_url" ]; then
    signature+="time-stamped by $timestamp_url"
  else
    signature+="not time-stamped"
  fi
fi
cat <<EOF
== release summary
updater:        $output
sha256:         $(sha256sum "$output" | cut -d' ' -f1)
size:           $(stat -c %s "$output") bytes
version:        $program_version
kind:           $(kind_line)
$exe_line
$dat_line
${version_summary}signature:      $signature
check:          $check_result
EOF
