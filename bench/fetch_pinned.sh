# The benchmarks' pinned packages, fetched into a cache and checked against
# their SHA-256, and the files taken from them: Debian's (`apt-get
# download`) and npm's (`npm pack`). Sourced by bench/patch_bench.sh and
# bench/patch_set_bench.sh, which set before they call a function here:
#
#   cache         the folder the packages and files are kept in (with its
#                 debs/, npm/ and files/ made)
#   work          the run's scratch folder
#   bench_name    the word the messages start with
#   skipped_what  what a package not to be had leaves out ("pair", "game")
#   deb_sha256, npm_sha256, stored_zip_sha256
#                 the pins, associative arrays: PACKAGE=VERSION (Debian),
#                 NAME@VERSION (npm, and the stored zips made from them)
#                 -> SHA-256; only those a script fetches need be there

# Whether FILE has the pinned SHA-256; says so when not.
has_sha256() {
  local file=$1 expected=$2 what=$3
  [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$expected" ] && return 0
  echo "$bench_name: $file is not the pinned $what (SHA-256 differs); its $skipped_what is skipped" >&2
  return 1
}

# Fetches PACKAGE=VERSION from Debian's archive into the cache; prints the
# .deb's path, or nothing when the version is not to be had.
fetch_deb() {
  local pinned=$1 name=${1%%=*} version=${1#*=} deb
  deb=$(ls "$cache/debs/${name}_${version//:/%3a}_"*.deb 2>/dev/null | head -1 || true)
  if [ -z "$deb" ]; then
    (cd "$cache/debs" && apt-get download "$pinned" >/dev/null 2>&1) || {
      echo "$bench_name: $pinned has left Debian's archive (apt-get download failed); its $skipped_what is skipped" >&2
      return 0
    }
    deb=$(ls "$cache/debs/${name}_${version//:/%3a}_"*.deb | head -1)
  fi
  has_sha256 "$deb" "${deb_sha256[$pinned]}" "$pinned" && echo "$deb"
  return 0
}

# Fetches NAME@VERSION from the npm registry into the cache; prints the
# tarball's path, or nothing when it is not to be had.
fetch_npm() {
  local package=$1 name=${1%@*} version=${1##*@} tarball
  name=${name#@}
  tarball="$cache/npm/${name//\//-}-$version.tgz"
  if [ ! -f "$tarball" ]; then
    (cd "$cache/npm" && npm pack --silent "$package" >/dev/null 2>&1) || {
      echo "$bench_name: $package cannot be fetched from the npm registry (npm pack failed); its $skipped_what is skipped" >&2
      return 0
    }
  fi
  has_sha256 "$tarball" "${npm_sha256[$package]}" "$package" && echo "$tarball"
  return 0
}

# Extracts MEMBER of a Debian package (or, for "archive", its whole
# uncompressed package archive) into the cache; prints its path.
from_deb() {
  local pinned=$1 member=$2 out="$cache/files/${1//[=~+:]/_}-$(basename "$2")" deb
  deb=$(fetch_deb "$pinned")
  [ -n "$deb" ] || return 0
  if [ ! -f "$out" ]; then
    if [ "$member" = archive ]; then
      dpkg-deb --fsys-tarfile "$deb" >"$out.part"
    else
      dpkg-deb --fsys-tarfile "$deb" | tar -xO "$member" >"$out.part"
    fi
    mv "$out.part" "$out"
  fi
  echo "$out"
}

# The package's files in a zip archive whose entries are all stored (no
# real one of such a size was found in npm or Debian; bench/README.md):
# Info-ZIP's `zip -0`, in name order, times and modes as the tarball gives
# them, no extra fields, so that the same tarball makes the same zip.
stored_zip() {
  local tarball=$1 out=$2 dir
  dir=$(mktemp -d "$work/zip.XXXXXX")
  tar -xzf "$tarball" -C "$dir"
  chmod -R u=rwX,go=rX "$dir"
  (cd "$dir" && find package -type f | LC_ALL=C sort | TZ=UTC zip -q -0 -X -D "$dir.zip" -@)
  if unzip -v "$dir.zip" | awk 'NR > 3 && $2 ~ /^[A-Z][a-z]/ && $2 != "Stored" { found = 1 } END { exit !found }'; then
    echo "$bench_name: $out: an entry is not stored" >&2
    exit 1
  fi
  mv "$dir.zip" "$out"
  rm -rf "$dir"
}

# MEMBER of an npm package ("tar": the whole package tarball, uncompressed;
# "stored-zip": its files in a stored zip) into the cache; prints its path.
from_npm() {
  local package=$1 member=$2 out tarball
  out="$cache/files/${package//[@\/]/_}"
  case $member in
    tar) out+=.tar ;;
    stored-zip) out+=.zip ;;
    *) out+=-$(basename "$member") ;;
  esac
  tarball=$(fetch_npm "$package")
  [ -n "$tarball" ] || return 0
  if [ ! -f "$out" ]; then
    case $member in
      tar) gzip -dc "$tarball" >"$out.part" && mv "$out.part" "$out" ;;
      stored-zip)
        stored_zip "$tarball" "$out.part"
        has_sha256 "$out.part" "${stored_zip_sha256[$package]}" "stored zip of $package" || return 0
        mv "$out.part" "$out" ;;
      *) tar -xzOf "$tarball" "$member" >"$out.part" && mv "$out.part" "$out" ;;
    esac
  fi
  echo "$out"
}
