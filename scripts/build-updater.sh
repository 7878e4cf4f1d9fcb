#!/usr/bin/env bash
# Builds a release updater (32-bit Windows) that delivers the given game files.
#
#   scripts/build-updater.sh NEW_TORUMIKA.EXE NEW_kv_data.kvb [OUTPUT.exe] [options]
#
#   --version X.Y.Z.W         the game version delivered: the program's file and
#                             product version (default: the project's version)
#   --sign CERT.pfx           sign the program (Authenticode, SHA-256) with the
#                             certificate and key in this PKCS#12 file
#   --sign-password-file FILE the PKCS#12 file's password, on the first line of FILE
#   --timestamp-url URL       have the signature time-stamped by this RFC 3161 server
#   --level best|fast         how hard to pack the files (default: best, the
#                             smallest program; fast packs several times faster)
#   --no-verify               do not run the finished program under Wine
#   --build-dir DIR           the build folder (default: build/release)
#
# The files are packed (at the best ratio unless asked otherwise), checked by
# decoding them back, and embedded with their CRC-32 digests. The finished program, signed when asked,
# is run once under 32-bit Wine against a throw-away install folder and must
# write exactly the given files. Only then is it written to OUTPUT.exe
# (default: BUILD-DIR/Updater.exe); when anything fails there is none.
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
positional=()
version="" cert="" password_file="" timestamp_url="" verify=1 build_dir="" level=best
while (($#)); do
  case $1 in
    --version | --sign | --sign-password-file | --timestamp-url | --build-dir | --level)
      (($# >= 2)) || die "$1 needs a value"
      case $1 in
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
cd "$(dirname "$0")/.."
build=${build_dir:-$PWD/build/release}
output=${output:-$build/Updater.exe}

[ ! -d "$output" ] || die "$output is a folder"
# Whatever fails from here on, no program is left at OUTPUT.exe, not even an
# earlier one that could be taken for this build's.
rm -f "$output"
for file in "$exe" "$dat"; do
  [ -f "$file" ] || die "$file: no such file"
done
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
cmake --preset win32 -B "$build" -DBUILD_TESTING=OFF \
  -DUPDATER_PAYLOAD_EXE="$exe" -DUPDATER_PAYLOAD_DAT="$dat" \
  -DUPDATER_DELIVERED_VERSION="$version" -DUPDATER_PACK_LEVEL="$level" >/dev/null ||
  die "configuring $build failed (see above)"
# The two packs are independent steps of the build, which runs several steps
# at once: they run side by side, each parsing its file's parts on every core.
cmake --build "$build" --target Updater release_check_driver
scripts/check_program.sh i686-w64-mingw32-objdump "$build/bin/Updater.exe" PE32

# ---- the program to deliver, beside OUTPUT.exe until it has passed ----
staged=$(mktemp --suffix="-$(basename "$output")" "$(dirname "$output")/.partial-XXXXXX")
sign() {  # UNSIGNED SIGNED
  local options=(-pkcs12 "$cert" -h sha256 -n "TORUMIKA Updater")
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

# ---- the end-to-end check of that very file ----
# Runs PROGRAM under 32-bit Wine in a throw-away prefix, against a throw-away
# install folder holding old game files, through the release check driver.
run_in_wine() {  # PROGRAM GAME-FOLDER
  (
    export WINEPREFIX=$work/wineprefix
    # shellcheck source=scripts/wine-env.sh
    source scripts/wine-env.sh
    UPDATER_PRIVATE_DISPLAY=1 start_wine_session 1024x768
    wine64 reg add 'HKCU\Software\MIRAVE\TORUMIKA' /v GameDir /d "$(wine_path "$2")\\" /f \
      >/dev/null 2>&1
    # Called in a condition, where errors do not end the shell: the
    # driver's verdict is kept by hand. The driver gives up on a program that
    # stops answering; Wine itself hanging is ended after 20 minutes.
    local verdict=0 driver
    wine64 "$build/bin/release_check_driver.exe" "$(wine_path "$1")" &
    driver=$!
    if ! timeout 1200 tail --pid="$driver" -s 0.1 -f /dev/null; then
      echo "build-updater: the check has not ended after 20 minutes; stopping Wine" >&2
      "$WINESERVER" -k 2>/dev/null || true
    fi
    wait "$driver" || verdict=$?
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w
    exit "$verdict"
  )
}

verify_end_to_end() {  # PROGRAM
  local game=$work/game
  mkdir -p "$game"
  printf 'old game\n' >"$game/TORUMIKA.EXE"
  printf 'old data\n' >"$game/kv_data.kvb"
  echo "== running the finished program under 32-bit Wine against a throw-away install folder"
  local size
  size=$(stat -c %s "$1")
  if ! run_in_wine "$1" "$game"; then
    # The emulated 32-bit Wine here starts no program of more than about 1 GiB.
    ((size < 1024 * 1024 * 1024)) ||
      echo "build-updater: the program is $size bytes; 32-bit Wine here does not start" \
        "programs above about 1 GiB (README, section Limits)" >&2
    die "the finished program did not run the update to its end" \
      "(see above); where Wine cannot run, --no-verify skips this check"
  fi
  cmp -s "$exe" "$game/TORUMIKA.EXE" || die "the TORUMIKA.EXE it wrote differs from $exe"
  cmp -s "$dat" "$game/kv_data.kvb" || die "the kv_data.kvb it wrote differs from $dat"
  local left
  left=$(find "$game" -mindepth 1 ! -name TORUMIKA.EXE ! -name kv_data.kvb -printf '%f ')
  [ -z "$left" ] || die "the update left files behind in the install folder: $left"
}
check_result="not verified end to end (--no-verify)"
if ((verify)); then
  verify_end_to_end "$staged"
  check_result="verified end to end: run under 32-bit Wine, it wrote both files byte for byte"
fi

# ---- delivery and summary ----
payload_line() {  # KIND NAME: the summary's line for one payload
  local payloads=$build/payloads/Updater kind="" crc size
  read -r kind crc size < <(grep "^$1 " "$payloads/CHECKSUMS.txt")
  [ "$kind" = "$1" ] || die "the digest record has no line for $1"
  # The container is its 16-byte header and the packed token stream.
  printf '%-15s %s bytes, CRC-32 %s (packed: %s bytes)\n' "$2:" "$size" "$crc" \
    "$(($(stat -c %s "$payloads/$1.yb") - 16))"
}
# The version as the program's version resource states it, and each game
# file's size and CRC-32 as the digest record embedded beside it holds them.
program_version=$("$build/host-tools/bin/pe_version" "$staged") ||
  die "cannot read the finished program's version (see above)"
exe_line=$(payload_line EXE TORUMIKA.EXE)
dat_line=$(payload_line DAT kv_data.kvb)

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
$exe_line
$dat_line
signature:      $signature
check:          $check_result
EOF
