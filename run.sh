#!/usr/bin/env bash
# Builds the packer and shows a container round trip on a sample file.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target ybpack
sample=/usr/share/common-licenses/GPL-3
out=build/run
mkdir -p "$out"
build/host/bin/ybpack pack "$sample" -o "$out/sample.yb"
build/host/bin/ybpack info "$out/sample.yb"
build/host/bin/ybpack unpack "$out/sample.yb" -o "$out/sample.out"
cmp "$sample" "$out/sample.out" && echo "round trip: identical"
