#!/usr/bin/env bash
# The patch benchmark: `ybpack diff` and `ybpack patch` against bsdiff,
# xdelta3 -9 and zstd -19 --long=31 --patch-from on pairs of real files and
# one synthetic 1 GiB data pair, all in the same run. Prints a markdown
# table per measure.
#
#   bench/patch_bench.sh [PAIR...]     (default: every pair)
#
# Pairs: updater (this project's win32 Updater.exe at two commits), libssl,
# libcrypto, tzdata, tzdata-minor, chromium, synthetic. The peers come from
# Debian's packages, installed here when missing. The files are fetched
# into a cache outside the sources (build/patch-pairs), each Debian package
# pinned by version and SHA-256; a version that has left the archive is
# said so and its pair skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${PATCH_BENCH_CACHE:-$root/build/patch-pairs}
mkdir -p "$cache/debs" "$cache/files" "$cache/work"

# ---- tools ----
missing=()
for tool in bsdiff xdelta3 zstd; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "patch_bench: installing ${missing[*]} (Debian packages)" >&2
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake --preset host >/dev/null
cmake --build --preset host -j2 --target ybpack make_large_file make_edited_file >/dev/null
ybpack=$root/build/host/bin/ybpack

# ---- pairs ----
# PACKAGE=VERSION SHA-256 of the .deb, as fetched when this table was made.
declare -A pinned=(
  [libssl3=3.0.20-1~deb12u2]=89be24b41bff568ee6e7caf5680a3d808e80315ed92e407056ce0fa7a5bda025
  [libssl3=3.0.22-1~deb12u2]=cb4784740daa9b3b0eaea2b444bbefa686794afbbf3d678d238c1fd9875f2efd
  [tzdata=2025b-0+deb12u1]=a17042cb951b80d0c9462a73dec6ad31fc6adeae4ed92209601dc97d1019d7f2
  [tzdata=2026b-0+deb12u1]=0edb49f4dffe0d5608069f7e4ba4d69544d3b9e86fc314dd8b75e9958d8e5e98
  [tzdata=2026f-0+deb12u1]=3254eb870c8a949518214805aee5e4276af7699988ea8b9a3a583cd0f1eab31c
  [chromium=150.0.7871.100-1~deb12u1]=9eb054fb52bbcd7a8c6407484be2337298ff8b1e19af14af2e7b497fa190ce4f
  [chromium=156.0.8078.149-1~deb12u1]=b49e0a8e2a26e4e51db90801112265ae0b35efbc17d6518ff6ef3d5fd44df30b
)
# The project's own program at two commits.
updater_commits=(d9e5b6e ca17590)

# Fetches PACKAGE=VERSION into the cache and checks its SHA-256; prints the
# .deb's path, or nothing when the version is not to be had.
fetch_deb() {
  local pinned_version=$1 name=${1%%=*} version=${1#*=}
  local deb
  deb=$(ls "$cache/debs/${name}_${version//:/%3a}_"*.deb 2>/dev/null | head -1 || true)
  if [ -z "$deb" ]; then
    (cd "$cache/debs" && apt-get download "$pinned_version" >/dev/null 2>&1) || {
      echo "patch_bench: $pinned_version has left Debian's archive (apt-get download failed); its pair is skipped" >&2
      return 0
    }
    deb=$(ls "$cache/debs/${name}_${version//:/%3a}_"*.deb | head -1)
  fi
  if [ "$(sha256sum "$deb" | cut -d' ' -f1)" != "${pinned[$pinned_version]}" ]; then
    echo "patch_bench: $deb is not the pinned $pinned_version (SHA-256 differs); its pair is skipped" >&2
    return 0
  fi
  echo "$deb"
}

# Extracts MEMBER of the package (or, for "archive", the whole uncompressed
# package archive) into the cache; prints its path.
extract() {
  local pinned_version=$1 member=$2 out="$cache/files/${1//[=~+:]/_}-$(basename "$2")"
  local deb
  deb=$(fetch_deb "$pinned_version")
  [ -n "$deb" ] || return 0
  if [ ! -f "$out" ]; then
    if [ "$member" = archive ]; then
      dpkg-deb --fsys-tarfile "$deb" >"$out"
    else
      dpkg-deb --fsys-tarfile "$deb" | tar -xO "$member" >"$out"
    fi
  fi
  echo "$out"
}

# The win32 Updater.exe built at COMMIT in a throw-away worktree.
updater_at() {
  local commit=$1 out="$cache/files/Updater-$1.exe"
  if [ ! -f "$out" ]; then
    local tree="$cache/work/tree-$commit"
    git worktree add --detach -f "$tree" "$commit" >/dev/null 2>&1
    (cd "$tree" && cmake --preset win32 >/dev/null && cmake --build --preset win32 -j2 --target Updater >/dev/null)
    cp "$tree/build/win32/bin/Updater.exe" "$out"
    git worktree remove --force "$tree"
  fi
  echo "$out"
}

pair_files() {  # NAME: prints OLD NEW, or nothing when a file is not to be had
  local lib=./usr/lib/x86_64-linux-gnu a b
  case $1 in
    updater) a=$(updater_at "${updater_commits[0]}"); b=$(updater_at "${updater_commits[1]}") ;;
    libssl) a=$(extract libssl3=3.0.20-1~deb12u2 $lib/libssl.so.3); b=$(extract libssl3=3.0.22-1~deb12u2 $lib/libssl.so.3) ;;
    libcrypto) a=$(extract libssl3=3.0.20-1~deb12u2 $lib/libcrypto.so.3); b=$(extract libssl3=3.0.22-1~deb12u2 $lib/libcrypto.so.3) ;;
    tzdata) a=$(extract tzdata=2026b-0+deb12u1 archive); b=$(extract tzdata=2026f-0+deb12u1 archive) ;;
    tzdata-minor) a=$(extract tzdata=2025b-0+deb12u1 archive); b=$(extract tzdata=2026f-0+deb12u1 archive) ;;
    chromium) a=$(extract chromium=150.0.7871.100-1~deb12u1 ./usr/lib/chromium/chromium)
              b=$(extract chromium=156.0.8078.149-1~deb12u1 ./usr/lib/chromium/chromium) ;;
    synthetic)
      a=$cache/files/synthetic-old.dat; b=$cache/files/synthetic-new.dat
      [ -f "$a" ] || build/host/bin/make_large_file 1G 50 1 "$a"
      [ -f "$b" ] || build/host/bin/make_edited_file "$a" 4 2 "$b" ;;
  esac
  [ -n "${a:-}" ] && [ -n "${b:-}" ] && echo "$a $b"
}

# ---- measuring ----
# Runs a command under /usr/bin/time; prints "SECONDS PEAK-KiB".
timed() {
  local log="$cache/work/time.log"
  /usr/bin/time -f "%e %M" -o "$log" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; echo "- -"; return 0; }
  cat "$log"
}
size_of() { [ -f "$1" ] && stat -c %s "$1" || echo -; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

pairs=("$@")
[ ${#pairs[@]} -gt 0 ] || pairs=(updater libssl libcrypto tzdata tzdata-minor chromium synthetic)
sizes="| pair | old bytes | new bytes | ours | bsdiff | xdelta3 -9 | zstd -19 --long=31 | ours / smallest peer |
|---|--:|--:|--:|--:|--:|--:|--:|"
diffs="| pair | ybpack diff s | MiB | bsdiff s | MiB | xdelta3 s | MiB | zstd s | MiB |
|---|--:|--:|--:|--:|--:|--:|--:|--:|"
applies="| pair | ybpack patch s | MiB | zstd -d s | MiB | ours / zstd (time) | patch file MiB |
|---|--:|--:|--:|--:|--:|--:|"
w=$cache/work
for name in "${pairs[@]}"; do
  files=$(pair_files "$name" || true)
  [ -n "$files" ] || continue
  read -r old new <<<"$files"
  echo "patch_bench: $name" >&2
  old_size=$(size_of "$old"); new_size=$(size_of "$new")
  read -r our_s our_k <<<"$(timed "$ybpack" diff "$old" "$new" -o "$w/ours.patch")"
  bs_s=-; bs_k=-; rm -f "$w/p.bsdiff"
  if [ "$old_size" -le $((256 << 20)) ]; then
    read -r bs_s bs_k <<<"$(timed bsdiff "$old" "$new" "$w/p.bsdiff")"
  fi
  # xdelta3 takes a source window of 512 KiB to 2 GiB; the old file whole where it can.
  window=$(( old_size < (1 << 31) ? old_size : (1 << 31) )); window=$(( window < 524288 ? 524288 : window ))
  read -r xd_s xd_k <<<"$(timed xdelta3 -9 -f -e -B "$window" -s "$old" "$new" "$w/p.xd")"
  read -r zs_s zs_k <<<"$(timed zstd -q -f -19 --long=31 --patch-from="$old" "$new" -o "$w/p.zst")"
  ours=$(size_of "$w/ours.patch"); bs=$(size_of "$w/p.bsdiff"); xd=$(size_of "$w/p.xd"); zs=$(size_of "$w/p.zst")
  smallest=$(printf '%s\n' "$bs" "$xd" "$zs" | grep -v -- - | sort -n | head -1)
  sizes+=$'\n'"| $name | $old_size | $new_size | $ours | $bs | $xd | $zs | $(ratio "$ours" "$smallest") |"
  mib() { [ "$1" = - ] && echo - || echo $(( $1 / 1024 )); }
  diffs+=$'\n'"| $name | $our_s | $(mib "$our_k") | $bs_s | $(mib "$bs_k") | $xd_s | $(mib "$xd_k") | $zs_s | $(mib "$zs_k") |"
  # Apply, warm cache: both read their inputs once first, then take turns
  # three times; the median of each.
  cat "$old" "$w/ours.patch" "$w/p.zst" >/dev/null
  ours_t=(); zstd_t=(); ours_m=0; zstd_m=0
  for turn in 1 2 3; do
    read -r s k <<<"$(timed "$ybpack" patch "$old" "$w/ours.patch" -o "$w/ours.out")"; ours_t+=("$s"); ours_m=$k
    read -r s k <<<"$(timed zstd -q -d -f --long=31 --patch-from="$old" "$w/p.zst" -o "$w/zstd.out")"; zstd_t+=("$s"); zstd_m=$k
  done
  cmp -s "$w/ours.out" "$new" || { echo "patch_bench: $name: ybpack patch did not rebuild the new file" >&2; exit 1; }
  cmp -s "$w/zstd.out" "$new" || echo "patch_bench: $name: zstd did not rebuild the new file" >&2
  median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
  om=$(median "${ours_t[@]}"); zm=$(median "${zstd_t[@]}")
  applies+=$'\n'"| $name | $om | $(mib "$ours_m") | $zm | $(mib "$zstd_m") | $(ratio "$om" "$zm") | $(awk -v b="$ours" 'BEGIN { printf "%.1f", b / 1048576 }') |"
  rm -f "$w/ours.out" "$w/zstd.out"
done
printf '%s\n\n%s\n\n%s\n' "$sizes" "$diffs" "$applies"
