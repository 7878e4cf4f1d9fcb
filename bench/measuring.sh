# The patch benchmarks' timing and figures: a command timed on the pinned
# cores, medians, ratios and targets. Sourced by bench/patch_bench.sh and
# bench/patch_set_bench.sh, which set `work` (the run's scratch folder),
# `cpus` (the cores every timing is pinned to) and `bench_name` (the word
# the messages start with). A missing figure is "-" throughout.

# Runs a command pinned to the benchmark's cores; prints "SECONDS PEAK-KiB"
# (wall time to the millisecond, peak resident set from /usr/bin/time), or
# "- -" when it fails (and says so).
timed() {
  local start=$EPOCHREALTIME
  if /usr/bin/time -f "%M" -o "$work/time" taskset -c "$cpus" "$@" >/dev/null 2>"$work/stderr"; then
    awk -v from="$start" -v to="$EPOCHREALTIME" -v peak="$(tail -1 "$work/time")" \
      'BEGIN { printf "%.3f %s\n", to - from, peak }'
  else
    echo "$bench_name: failed: $* ($(tail -1 "$work/stderr"))" >&2
    echo "- -"
  fi
}
size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo -; fi; }
# The median of the figures, or "-" when one is missing.
median() {
  printf '%s\n' "$@" | sort -n | awk '$1 == "-" { missing = 1 } { v[NR] = $1 }
    END { if (missing) print "-"; else print v[int((NR + 1) / 2)] }'
}
largest() { printf '%s\n' "$@" | sort -n | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
mib() { if [ "$1" = - ]; then echo -; else echo $((($1 + 512) / 1024)); fi; }
met() { awk -v v="$1" -v limit="$2" -v op="$3" 'BEGIN {
  if (v == "-" || limit == "-") print "-"
  else if (op == "<=" ? v <= limit : v >= limit) print "met"
  else print "**not met**" }'; }
