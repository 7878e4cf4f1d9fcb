#!/usr/bin/env bash
# Builds the updater and runs it under Wine against a demo install folder
# holding the old sample game files. The program shown is the 32-bit release
# build, the one players get.
#
# With a display, the updater's window appears and you click through it.
# Without one, it runs on a private screen: a driver presses start, accepts
# the completion box, and screenshots of every window are saved, and one more
# of the main window on a display at 150 % (144 DPI).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# shellcheck source=scripts/identity.sh
source scripts/identity.sh
exe_name=$(identity EXE_FILE)
dat_name=$(identity DAT_FILE)

# The 32-bit program is the one demonstrated; the 64-bit build supplies the
# window driver for a run without a display.
for preset in win32 win64; do
  echo "== building ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

demo=build/demo
game=$demo/$(identity PRODUCT)
shots=$demo/screenshots
rm -rf "$demo"
mkdir -p "$game" "$shots"
cp build/win32/samples/TORUMIKA-1.0.exe "$game/$exe_name"
cp build/win32/samples/kv_data-1.0.kvb "$game/$dat_name"
updater=build/win32/bin/Updater.exe

describe() {  # the game files: path, size, checksum
  for f in "$game/$exe_name" "$game/$dat_name"; do
    printf '%s %s %s\n' "$f" "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -c1-16)"
  done
}
before=$(describe)

headless=0
[ -z "${DISPLAY:-}" ] && headless=1
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
start_wine_session 1024x768
game_dir="$(wine_path "$PWD/$game")\\"

if [ "$headless" = 1 ]; then
  echo "== no display: running the updater on a private screen, driven by build/win64/bin/demo_driver.exe"
  scripts/wine-run.sh build/win64/bin/demo_driver.exe "$(wine_path "$PWD/$updater")" \
    "$game_dir" "$(wine_path "$PWD/$shots")"
  echo "== the main window at 150 % (144 DPI), in a Wine session of its own"
  scripts/wine-scaled.sh prepare 144 >/dev/null
  scripts/wine-scaled.sh run 144 build/win64/bin/demo_driver.exe --main-window \
    "$(wine_path "$PWD/$updater")" "$game_dir" "$(wine_path "$PWD/$shots/main-window-150.bmp")"
  for bmp in "$shots"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
else
  echo "== starting the updater; the install folder is $game_dir"
  scripts/wine-run.sh reg add "HKCU\\$(identity REGISTRY_KEY)" /v "$(identity INSTALL_DIR_VALUE)" \
    /d "$game_dir" /f >/dev/null
  set +e
  scripts/wine-run.sh "$updater"
  echo "the updater ended with exit code $?"
  set -e
fi

echo "== the game files (path, size in bytes, sha256 prefix)"
after=$(describe)
paste -d'\n' <(sed 's/^/before: /' <<<"$before") <(sed 's/^/after:  /' <<<"$after")
if [ "$headless" = 1 ]; then
  echo "== screenshots"
  ls -1 "$shots"/*.png
fi
echo "The program shown is the release program (32-bit Windows): $updater"
