#!/usr/bin/env bash
# The patch-set benchmark: for games made of real npm packages' files, a new
# version and the 3 and the 5 releases before it, each file's patch set
# (`ybpack diff --from OLD ... NEW`) against the single patches from each
# old version (`ybpack diff OLD NEW`), which a patch updater carries today:
# their sizes, and every version rebuilt from the set against the same
# version rebuilt from its own single patch (time and peak memory). Prints
# markdown tables; bench/README.md says what each one measures and how.
#
#   bench/patch_set_bench.sh [GAME...]           measure (default: every game)
#   bench/patch_set_bench.sh --fetch [GAME...]   only fetch the games' files;
#                                                print one line a file: GAME
#                                                NEW OLD1 ... OLD5 (OLD1 the
#                                                release just before NEW)
#
# Games: monaco, three, rollup, pdfjs (game_files and game_versions below:
# code archives, a 32-bit Windows DLL, a stored zip). Each package is
# pinned by version and SHA-256; a game one of whose packages can no longer
# be fetched, or differs, is said so and skipped.
#
# Environment, as bench/patch_bench.sh, whose cache it shares:
#   PATCH_BENCH_CACHE  the packages, their files and scratch files
#                      (default: build/patch-pairs)
#   PATCH_BENCH_CPUS   the two cores every command is pinned to (default: 0,1)
set -euo pipefail
export LC_ALL=C  # a decimal point in EPOCHREALTIME and in awk's figures
started_at=$EPOCHREALTIME
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${PATCH_BENCH_CACHE:-$root/build/patch-pairs}
cpus=${PATCH_BENCH_CPUS:-0,1}
bench_name=patch_set_bench skipped_what=game # for the shared functions' messages
mkdir -p "$cache/npm" "$cache/files" "$cache/work"
work=$(mktemp -d "$cache/work/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
source bench/fetch_pinned.sh
source bench/measuring.sh

fetch_only=0
if [ "${1:-}" = --fetch ]; then
  fetch_only=1
  shift
fi

# ---- games ----
# A game's files, each PACKAGE:MEMBER as from_npm takes them ("tar": the
# package tarball ungzipped; "stored-zip": its files in a stored zip; else
# the member's path in the tarball).
declare -A game_files=(
  [monaco]="monaco-editor:tar"
  [three]="three:tar"
  [rollup]="@rollup/rollup-win32-ia32-msvc:package/rollup.win32-ia32-msvc.node rollup:tar"
  [pdfjs]="pdfjs-dist:stored-zip"
)
# Its versions: the new one, then the releases before it, newest first
# (consecutive releases of one line, pre-releases left out).
declare -A game_versions=(
  [monaco]="0.58.0 0.57.0 0.56.0 0.55.1 0.55.0 0.54.0"
  [three]="0.188.0 0.187.0 0.186.1 0.186.0 0.185.1 0.185.0"
  [rollup]="4.71.1 4.71.0 4.70.2 4.70.1 4.70.0 4.69.3"
  [pdfjs]="6.5.438 6.4.299 6.3.289 6.2.108 6.1.200 6.0.227"
)
all_games=(monaco three rollup pdfjs)
set_sizes=(3 5) # how many old versions a set serves: the newest 3, then 5
# npm: NAME@VERSION -> SHA-256 of the tarball `npm pack` fetches.
declare -A npm_sha256=(
  [monaco-editor@0.54.0]=ba863707316b0b91bb6c7d0ad96b436fcbe5a161847bf1e837b3f72597624da6
  [monaco-editor@0.55.0]=28785b18b35ca9610a8f5bf1f944644d971314760390313c481c4ac2b60321e4
  [monaco-editor@0.55.1]=eec3721fb6b1dc5a0bd1a73e38a5eb5d0c3791af684f7d2571efb90ad8634871
  [monaco-editor@0.56.0]=b74bc4437205c194b779b0f21e5e7fcd3b4e9acbf3f7c8732a545d2059fb7412
  [monaco-editor@0.57.0]=3ea1712fbacd3290cf4751007e3a5b57cc279767607812d4c3e57925fb0b05c2
  [monaco-editor@0.58.0]=253af1cef64c21ada6743ab7b6786116fa00e30a0a42107f860e7a745d0ebfde
  [three@0.185.0]=5f52a93ffb7d5bd87735d414fad83709af45ddcb77f8c1198dda98971074433d
  [three@0.185.1]=a2143f5bf978bd3470a51024b2b6bdd581913ba8f36ff1538d433f3a95adf2df
  [three@0.186.0]=61eeff9d7616005c9a481c796f52287d81fbbbc0d55eaca5565322924252c1aa
  [three@0.186.1]=8cd068708ea44f2c73c944b1cead2ba2f0d5c15c8fc194e5700f4e4f4a033fe7
  [three@0.187.0]=ff540832ded0cfe919764d24a3d88f3e2a05f23303f876423e4f893841e90728
  [three@0.188.0]=6a831e501974e52888e996ef7f02dd6e4d964e469717f3171249a14049d8b8d9
  [@rollup/rollup-win32-ia32-msvc@4.69.3]=d3467168d4dbdd14f5bf434bfd29dac3ebafafaa40fa1b7d0cebe91e55a33358
  [@rollup/rollup-win32-ia32-msvc@4.70.0]=37b6171f4eae9c57e6fab5d093f7a4f07f60f46151afefddbaa3928bcb9f3d04
  [@rollup/rollup-win32-ia32-msvc@4.70.1]=4246fc06c4786196a68861a39dddd2d0da3f768d77b2604d4deb3ef470fdfb71
  [@rollup/rollup-win32-ia32-msvc@4.70.2]=0029fbc33c184339c4283634fc60342a67ac669a820f011b73392b96613eec52
  [@rollup/rollup-win32-ia32-msvc@4.71.0]=44b42dfeed198748668ab404a72dd6baa1aa2b4fe0093bbafe6e43813f7c900d
  [@rollup/rollup-win32-ia32-msvc@4.71.1]=abea87f1bddeeeb9224cdf1935055e1c4d90d56afa9b2d5b248ea5ff2d7886bf
  [rollup@4.69.3]=c99d875b342c19c1d718352d47a039e870f4d337d1211c99f8cd7fbb59a5230e
  [rollup@4.70.0]=2e7c4db498e6c24eba92dc179951bd7a5ba8512474d78241ef35debca546345c
  [rollup@4.70.1]=08a4b34f10ce7668d23aef7fa7c01859025eb3eb10de5711bc9a7db57b813d5d
  [rollup@4.70.2]=717a9c2e3eb4dc84cd4e4584eee543978bf10d02cd792f94b1b9c053befa8c66
  [rollup@4.71.0]=770e337a0d92b2aa53b8dc0027370fe56bcd537d4fb3077db12c8c5fba0da97e
  [rollup@4.71.1]=ef8b3d1436845927a7a77c59dd9111ad9bc0d617a7191b14fda9c347257f8f23
  [pdfjs-dist@6.0.227]=b627567486f3738b17794c3e0bf455849aa4770e7e326e2ee7b501392ffd32d6
  [pdfjs-dist@6.1.200]=2e46aa56491f6576ec95b9f87bcf5ae52e97e3f09652ed2181f12405c3f0d30a
  [pdfjs-dist@6.2.108]=b3e68d5cda70551a90b3f771419d379e20fc788ce056fa32de73608e01df47f4
  [pdfjs-dist@6.3.289]=06f25e887adc6489f04c9fcb14198c77e4e5623a59a0bba5c4cea5838a4f1241
  [pdfjs-dist@6.4.299]=86269b40170eb41740ea05ad2102d71d33de4f122b34eb2f478be0ea7779c415
  [pdfjs-dist@6.5.438]=7461aefcd27c4ef0dd76f9ca5760f09466eb6b3f934432670c12132e7b3d6faa
)
# The stored zips made from those packages' files (stored_zip), pinned too.
declare -A stored_zip_sha256=(
  [pdfjs-dist@6.0.227]=c5d22e9d6b2a663507a9912f2624fbefc78d2fbeb14f456c1f2587ebc404e762
  [pdfjs-dist@6.1.200]=d5bb04b3603b42d41c6d42d95846838a294d77ce3e7e0efd141abed67ac2b058
  [pdfjs-dist@6.2.108]=b7ce8a444c49ff486a82a0ae9e8b7d5e90dc1376bdc2267b90bcaad6866e3873
  [pdfjs-dist@6.3.289]=550425b2888d8949859e9a7562f1761fb1d48b7f5f8b4cafc35e1073297e8c9e
  [pdfjs-dist@6.4.299]=b2afc463946868df251e28d5d77215b4ac2f061265c9ec8776b318d2801a4583
  [pdfjs-dist@6.5.438]=698f0400fe88258e044205d2e829845c6045d245d3e6e6b5e8c4269b2d5c5aa4
)

# The name a game's file goes by in the tables.
file_label() {
  local package=${1%%:*} member=${1#*:}
  case $member in
    tar) echo "${package##*/}.tar" ;;
    stored-zip) echo "${package##*/}.zip" ;;
    *) basename "$member" ;;
  esac
}

# GAME's file PACKAGE:MEMBER at each of the game's versions, the new one
# first; prints nothing when one is not to be had (and each that is not
# says why).
file_versions() {
  local package=${2%%:*} member=${2#*:} version path paths=() missing=0
  for version in ${game_versions[$1]}; do
    path=$(from_npm "$package@$version" "$member")
    if [ -n "$path" ]; then paths+=("$path"); else missing=1; fi
  done
  [ "$missing" = 1 ] || echo "${paths[*]}"
}

games=("$@")
[ ${#games[@]} -gt 0 ] || games=("${all_games[@]}")
for game in "${games[@]}"; do
  if [[ " ${all_games[*]} " != *" $game "* ]]; then
    echo "patch_set_bench: no game named $game (games: ${all_games[*]})" >&2
    exit 2
  fi
done
if [ "$fetch_only" = 1 ]; then
  for game in "${games[@]}"; do
    for packaged in ${game_files[$game]}; do
      files=$(file_versions "$game" "$packaged")
      [ -z "$files" ] || echo "$game $files"
    done
  done
  exit 0
fi

cmake --preset host >/dev/null
cmake --build --preset host -j2 --target ybpack >/dev/null
ybpack=$root/build/host/bin/ybpack

# ---- measuring ----
# The sum of two figures, bytes or (with a third argument: its printf
# format) seconds.
plus() { awk -v a="$1" -v b="$2" -v f="${3:-%.15g}" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf f "\n", a + b }'; }
# From `ybpack info SET`: the bytes of the shared content's patch, of the
# content it decodes to ("shared content: N bytes, in a patch of M
# bytes") and of the versions' own patches together ("version: ..., its
# patch P bytes" each): "M N ΣP".
set_parts() {
  "$ybpack" info "$1" | awk '
    $1 == "shared" { patch = $(NF - 1); content = $3 }
    $1 == "version:" { own += $(NF - 1) }
    END { if (patch == "") print "- - -"; else print patch, content, own }'
}
started=$(uptime)
w=$work
skipped=()
files_table="| game | file | new: version, bytes | the releases before it, newest first: version, bytes |
|---|---|---|---|"
sizes="| game | file | versions | largest single patch | Σ single patches | set | shared content's patch | shared content, decoded | versions' own patches (Σ) | set / largest single | set / Σ singles |
|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
totals="| game | versions | Σ largest single patch | Σ single patches | Σ set | Σ set / Σ largest single | ≤ 1.3 |
|---|--:|--:|--:|--:|--:|---|"
making="| game | file | versions | single diffs s (Σ) | MiB (largest) | set diff s | MiB | set / Σ singles (time) |
|---|---|--:|--:|--:|--:|--:|--:|"
applies="| game | file | versions | old version | single s | MiB | set s | MiB | set / single (time) | (memory) |
|---|---|--:|---|--:|--:|--:|--:|--:|--:|"
targets="| game | file | versions | oldest version: set / single apply time ≤ 1.2 |
|---|---|--:|---|"
for game in "${games[@]}"; do
  # Every file of the game at every version, or the game is skipped.
  declare -A paths=()
  for packaged in ${game_files[$game]}; do
    paths[$packaged]=$(file_versions "$game" "$packaged" 2>"$w/fetching")
    cat "$w/fetching" >&2
    if [ -z "${paths[$packaged]}" ]; then
      skipped+=("$game, as $(file_label "$packaged") is not to be had at every version: $(sed "s/^$bench_name: //" "$w/fetching" | paste -sd' ')")
      continue 2
    fi
  done
  echo "patch_set_bench: $game" >&2
  read -r -a versions <<<"${game_versions[$game]}"
  declare -A game_largest=() game_sum=() game_set=()
  for packaged in ${game_files[$game]}; do
    label=$(file_label "$packaged")
    read -r -a file <<<"${paths[$packaged]}" # file[0] the new version, file[k] the k-th release before it
    new=${file[0]}
    olds=""
    for k in 1 2 3 4 5; do olds+="${versions[k]}: $(size_of "${file[k]}"), "; done
    files_table+=$'\n'"| $game | $label | ${versions[0]}: $(size_of "$new") | ${olds%, } |"

    # The single patches, one from each old version, and the sets.
    declare -A single_bytes=() single_s=() single_k=()
    for k in 1 2 3 4 5; do
      read -r single_s[$k] single_k[$k] <<<"$(timed "$ybpack" diff "${file[k]}" "$new" -o "$w/single-$k" --threads 2)"
      single_bytes[$k]=$(size_of "$w/single-$k")
    done
    for n in "${set_sizes[@]}"; do
      from=()
      for ((k = 1; k <= n; k++)); do from+=(--from "${file[k]}"); done
      read -r set_s set_k <<<"$(timed "$ybpack" diff "${from[@]}" "$new" -o "$w/set-$n" --threads 2)"
      set_bytes=$(size_of "$w/set-$n")
      parts="- - -"
      [ "$set_bytes" = - ] || parts=$(set_parts "$w/set-$n")
      read -r shared_patch shared_content own_patches <<<"$parts"
      largest_single=$(largest $(for ((k = 1; k <= n; k++)); do echo "${single_bytes[$k]}"; done))
      sum_singles=0 sum_s=0
      for ((k = 1; k <= n; k++)); do
        sum_singles=$(plus "$sum_singles" "${single_bytes[$k]}")
        sum_s=$(plus "$sum_s" "${single_s[$k]}" %.3f)
      done
      sizes+=$'\n'"| $game | $label | $n | $largest_single | $sum_singles | $set_bytes | $shared_patch | $shared_content | $own_patches | $(ratio "$set_bytes" "$largest_single") | $(ratio "$set_bytes" "$sum_singles") |"
      making+=$'\n'"| $game | $label | $n | $sum_s | $(mib "$(largest $(for ((k = 1; k <= n; k++)); do echo "${single_k[$k]}"; done))") | $set_s | $(mib "$set_k") | $(ratio "$set_s" "$sum_s") |"
      game_largest[$n]=$(plus "${game_largest[$n]:-0}" "$largest_single")
      game_sum[$n]=$(plus "${game_sum[$n]:-0}" "$sum_singles")
      game_set[$n]=$(plus "${game_set[$n]:-0}" "$set_bytes")

      # Each version rebuilt from the set and from its own single patch,
      # warm cache (every input read once first), the two taking turns
      # five times: the median time and the largest peak of each.
      [ "$set_bytes" != - ] || continue
      for ((k = 1; k <= n; k++)); do
        cat "${file[k]}" "$w/set-$n" "$w/single-$k" >/dev/null
        set_times=() set_peaks=() single_times=() single_peaks=()
        for _ in 1 2 3 4 5; do
          read -r s p <<<"$(timed "$ybpack" patch "${file[k]}" "$w/set-$n" -o "$w/from-set")"
          set_times+=("$s") set_peaks+=("$p")
          read -r s p <<<"$(timed "$ybpack" patch "${file[k]}" "$w/single-$k" -o "$w/from-single")"
          single_times+=("$s") single_peaks+=("$p")
        done
        for out in from-set from-single; do
          cmp -s "$w/$out" "$new" || {
            echo "patch_set_bench: $game $label: ybpack patch of ${versions[k]} ($out) did not rebuild the new file" >&2
            exit 1
          }
        done
        rm -f "$w/from-set" "$w/from-single"
        set_median=$(median "${set_times[@]}") single_median=$(median "${single_times[@]}")
        set_peak=$(largest "${set_peaks[@]}") single_peak=$(largest "${single_peaks[@]}")
        oldest=""
        [ "$k" != "$n" ] || oldest=" (oldest)"
        applies+=$'\n'"| $game | $label | $n | ${versions[k]}$oldest | $single_median | $(mib "$single_peak") | $set_median | $(mib "$set_peak") | $(ratio "$set_median" "$single_median") | $(ratio "$set_peak" "$single_peak") |"
        [ "$k" != "$n" ] || targets+=$'\n'"| $game | $label | $n | $(met "$(ratio "$set_median" "$single_median")" 1.2 '<=') |"
      done
    done
    rm -f "$w"/single-* "$w"/set-*
    unset single_bytes single_s single_k
  done
  for n in "${set_sizes[@]}"; do
    r=$(ratio "${game_set[$n]}" "${game_largest[$n]}")
    totals+=$'\n'"| $game | $n | ${game_largest[$n]} | ${game_sum[$n]} | ${game_set[$n]} | $r | $(met "$r" 1.3 '<=') |"
  done
  unset paths game_largest game_sum game_set
done
printf 'Load: %s (start), %s (end); every command pinned to cores %s; run time %.0f s.\n\n' \
  "$started" "$(uptime)" "$cpus" "$(awk -v a="$started_at" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')"
printf '%s\n\n' "$files_table" "$sizes" "$totals" "$applies" "$targets" "$making"
if [ ${#skipped[@]} -eq 0 ]; then
  echo "Skipped: nothing."
else
  echo "Skipped:"
  printf -- '- %s\n' "${skipped[@]}"
fi
