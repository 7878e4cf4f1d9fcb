#!/usr/bin/env bash
# A small disk for the disk-full tests: an 8 MiB tmpfs mounted in the build
# folder and shown to Wine as drive S:. Without the right to mount, the tests
# that need it are skipped (they look for S:).
#   small_disk.sh setup|cleanup FOLDER
set -u
action=$1 folder=$2
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/../../scripts/wine-env.sh"
drive=$WINEPREFIX/dosdevices/s:

case $action in
  setup)
    mkdir -p "$folder"
    mountpoint -q "$folder" && umount "$folder"
    if mount -t tmpfs -o size=8m tmpfs "$folder" 2>/dev/null; then
      mkdir -p "$WINEPREFIX/dosdevices"
      ln -sfn "$folder" "$drive"
      echo "small disk: $folder as S:"
    else
      rm -f "$drive"
      echo "small disk: cannot mount a tmpfs here; the disk-full test will be skipped"
    fi
    ;;
  cleanup)
    rm -f "$drive"
    mountpoint -q "$folder" && umount "$folder"
    ;;
esac
exit 0
