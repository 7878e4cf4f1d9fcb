#!/usr/bin/env bash
# Builds the host preset and prints the benchmark table (markdown) on a corpus
# of real files: Wine's 64-bit Windows programs and libraries, the GPL-3 text,
# and generated zeros and random bytes. Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset host >/dev/null
cmake --build --preset host -j2 --target ybpack_bench >/dev/null

wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine" ] || wine=/usr/lib/wine/x86_64-windows
files=("$wine/comctl32.dll" "$wine/notepad.exe" "$wine/winmm.dll" /usr/share/common-licenses/GPL-3)
for f in "${files[@]}"; do
  [ -r "$f" ] || { echo "bench: missing $f (install wine64)" >&2; exit 1; }
done
build/host/bin/ybpack_bench build/host/bench-scratch "${files[@]}"
