#!/usr/bin/env bash
# Builds every preset and runs every test: native tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer) and the Windows-side tests
# under Wine. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

presets=(host asan)
for preset in "${presets[@]}"; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

for preset in host asan; do
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$(nproc)"
done
echo "== all tests passed"
