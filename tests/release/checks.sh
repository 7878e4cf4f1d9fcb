# What the release command's tests share: checks that are counted, readers
# of the command's release summary, and the game's names. Sourced by the
# tests.

# shellcheck source=scripts/identity.sh
source scripts/identity.sh
# shellcheck disable=SC2034 # the game's file names, for the tests
exe_name=$(identity EXE_FILE)
# shellcheck disable=SC2034
dat_name=$(identity DAT_FILE)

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
fails() { ! "$@"; }
starts_with() { [[ $1 == "$2"* ]]; }
matches() { [[ $1 =~ $2 ]]; }  # TEXT REGEX: its groups in BASH_REMATCH after
ends_with() { [[ $1 == *"$2" ]]; }
checks_passed() {  # NAME: says how the checks went; fails when one did
  echo "$1: $passed passed, $failed failed"
  ((failed == 0))
}

succeeded() {  # LOG EXIT-CODE: shows the log's end when the command failed
  [ "$2" = 0 ] && return 0
  tail -20 "$1" | sed 's/^/    /'
  return 1
}
summary() {  # LOG FIELD: the value on the summary's line FIELD
  sed -n "s/^$2: *//p" "$1" | tail -1
}
version_detail() {  # LOG VERSION NAME: the line for game file NAME under "from VERSION:"
  sed -n "/^from $2:/,/^[^ ]/s/^  $3: *//p" "$1"
}
carried_detail() {  # LOG NAME: how game file NAME is carried, on the line under its own
  sed -n "/^$2:/{n;s/^  carried: *//p}" "$1"
}
payload_resources() {  # PROGRAM: the names of the payload resources it holds, sorted
  LC_ALL=C i686-w64-mingw32-objdump -p "$1" | grep -oE 'name: \[[^]]*\]: [A-Z0-9_]+,' |
    sed -E 's/.*\]: //; s/,$//' | grep -xE 'EXE|DAT|CHECKSUMS|PATCHES|[A-Z]+_FROM_([0-9]+|SET)' |
    sort | paste -sd' '
}
resource_size() {  # PROGRAM NAME: the size of resource NAME in bytes
  LC_ALL=C i686-w64-mingw32-objdump -p "$1" | grep -A3 "name: \[[^]]*\]: $2," |
    grep -oE 'Size: 0x[0-9a-f]+' | head -1 | { read -r _ hex && echo $((hex)); }
}
content_digest() {  # YBPACK FILE: the file's content digest, as a patch index records it
  local index
  index=$(mktemp)
  "$1" index "FILE=$2" -o "$index" && cut -d' ' -f3 "$index"
  rm -f "$index"
}
own_size() {  # LOG: the program's size without payloads, as check_program.sh tells it
  sed -n 's/.*; without payloads \([0-9]*\) bytes.*/\1/p' "$1" | tail -1
}
crc32() {  # the CRC-32 of a file, as gzip records it (so not ybpack's own)
  gzip -1 -c "$1" | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F
}
project_version() {  # X.Y.Z.0 from the top CMakeLists.txt
  echo "$(sed -n 's/^project(Updater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).0"
}
