#!/usr/bin/env bash
# Checks a built updater program: its format, that it is a GUI program, that
# it carries its resources, and that it was linked with ASLR and DEP (and
# high-entropy addresses when 64-bit).
#   check_program.sh OBJDUMP PROGRAM.exe PE32|PE32+
set -euo pipefail
objdump=$1 program=$2 format=$3
headers=$("$objdump" -p "$program")
failed=0
expect() {  # description, pattern
  if ! grep -qE "$2" <<<"$headers"; then
    echo "FAIL: $program: $1" >&2
    failed=1
  fi
}
if [ "$format" = "PE32+" ]; then
  expect "x86-64 machine" "file format pei-x86-64"
else
  expect "i386 machine" "file format pei-i386"
fi
expect "format $format" "Magic[[:space:]]+[0-9a-f]+[[:space:]]+\\(${format//+/\\+}\\)"
expect "GUI subsystem" "Subsystem[[:space:]]+00000002"
expect "ASLR (DYNAMIC_BASE)" "^[[:space:]]+DYNAMIC_BASE"
expect "DEP (NX_COMPAT)" "^[[:space:]]+NX_COMPAT"
if [ "$format" = "PE32+" ]; then
  expect "high-entropy ASLR" "^[[:space:]]+HIGH_ENTROPY_VA"
fi
for name in EXE DAT CHECKSUMS MAINICON; do
  expect "resource $name" "name: \\[[^]]*\\]: $name,"
done
expect "manifest (type 24)" "Entry: ID: 0x000018"
expect "version block (type 16)" "Entry: ID: 0x000010"
expect "icon image (type 3)" "Entry: ID: 0x000003"
if [ "$failed" = 0 ]; then
  machine=$(file -b "$program")
  echo "ok: $program: $machine"
  # The program's own size: everything but the payloads and their digests.
  payloads=0
  for name in EXE DAT CHECKSUMS; do
    leaf=$(grep -A3 "name: \\[[^]]*\\]: $name," <<<"$headers" | grep -oE 'Size: 0x[0-9a-f]+' | head -1)
    payloads=$((payloads + ${leaf#Size: }))
  done
  size=$(stat -c %s "$program")
  echo "size: $size bytes, of which payloads $payloads; without payloads $((size - payloads)) bytes ($(( (size - payloads) / 1024 )) KiB)"
fi
exit $failed
