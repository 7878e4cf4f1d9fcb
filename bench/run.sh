#!/usr/bin/env bash
# Builds the host preset and prints the benchmark table (markdown) on a corpus
# of real files: Wine's 64-bit Windows programs and libraries, the GPL-3 text,
# and generated zeros and random bytes. Takes about two minutes.
#
#   bench/run.sh           the host preset's build, as the product is built
#   bench/run.sh --lzcnt   a separate build of the same sources for a
#                          processor with LZCNT (build/bench-lzcnt, -mlzcnt)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/host
if [ "${1:-}" = --lzcnt ]; then
  build=build/bench-lzcnt
  cmake --preset host -B "$build" -DCMAKE_CXX_FLAGS=-mlzcnt >/dev/null
  cmake --build "$build" -j2 --target ybpack_bench >/dev/null
else
  cmake --preset host >/dev/null
  cmake --build --preset host -j2 --target ybpack_bench >/dev/null
fi

wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine" ] || wine=/usr/lib/wine/x86_64-windows
programs=("$wine/comctl32.dll" "$wine/notepad.exe" "$wine/winmm.dll")
others=(/usr/share/common-licenses/GPL-3)
for f in "${programs[@]}" "${others[@]}"; do
  [ -r "$f" ] || { echo "bench: missing $f (install wine64)" >&2; exit 1; }
done
"$build/bin/ybpack_bench" "$build/bench-scratch" "${programs[@]}" -- "${others[@]}"
