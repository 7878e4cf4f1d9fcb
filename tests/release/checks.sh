# What the release command's tests share: checks that are counted, and
# readers of the command's release summary. Sourced by the tests.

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
crc32() {  # the CRC-32 of a file, as gzip records it (so not ybpack's own)
  gzip -1 -c "$1" | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F
}
project_version() {  # X.Y.Z.0 from the top CMakeLists.txt
  echo "$(sed -n 's/^project(Updater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).0"
}
