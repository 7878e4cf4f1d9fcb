#!/usr/bin/env bash
# Runs every fuzz target for a while, each on its own corpus (seeded from the
# test vectors, and kept between runs in build/fuzz/corpus). A target runs
# on one core, so as many run side by side as there are cores, each for the
# whole time given.
#
#   fuzz/run.sh [SECONDS-PER-TARGET [TARGET...]]
#
# (default: 600 seconds each for container, equivalence, roundtrip, patch and
# patch_set)
#
# A crash, a sanitizer report, a mismatch or an input that runs longer than
# 10 seconds (each takes milliseconds; libFuzzer's own limit is 20 minutes)
# stops that target; its input is saved under build/fuzz/findings/ and the
# script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift $(($# > 0 ? 1 : 0))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(container equivalence roundtrip patch patch_set)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
corpus=build/fuzz/corpus
build/fuzz/bin/make_seeds "$corpus"

log_of() { echo "build/fuzz/$1-${seconds}s.log"; }

# One target: its verdict in its log's .status beside the log.
fuzz_target() {  # TARGET
  local findings=build/fuzz/findings/$1 log status=0
  log=$(log_of "$1")
  mkdir -p "$findings"
  "build/fuzz/bin/fuzz_$1" "$corpus/$1" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

cores=$(nproc)
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= cores)); do
    wait -n || true
  done
  echo "== fuzz_$target for ${seconds}s"
  fuzz_target "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  log=$(log_of "$target")
  if [ "$(cat "$log.status")" != 0 ]; then
    echo "fuzz_$target FAILED; see $log and build/fuzz/findings/$target/" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
  runs=$(grep -aoE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  echo "   fuzz_$target: executions: $runs, corpus: $(ls "$corpus/$target" | wc -l) inputs"
  rm -f "$log.status"
done
exit $status
