#!/usr/bin/env bash
# The test disks, shown to Wine as drives:
#   S:  a small disk for the disk-full tests: an 8 MiB tmpfs;
#   F:  a 16 MiB FAT volume, which has no hard links (as on USB drives and SD
#       cards): an image made by mkfs.vfat, mounted through FUSE by fusefat.
# Both live in FOLDER. Without the right to mount, a disk is left out, and
# the tests that need it are skipped, or fail under CI (they look for the
# drive).
#   test_disks.sh setup|cleanup FOLDER
set -u
action=$1 folder=$(realpath -m "$2")
# shellcheck source=scripts/wine-env.sh
source "$(dirname "$0")/../../scripts/wine-env.sh"
small=$folder/small fat=$folder/fat fat_image=$folder/fat.img

unmount() {  # FOLDER: whatever is mounted there
  if mountpoint -q "$1"; then
    fusermount -u "$1" 2>/dev/null || umount "$1"
  fi
}

show_as_drive() {  # FOLDER LETTER, or no FOLDER to remove the drive
  mkdir -p "$WINEPREFIX/dosdevices"
  if [ -n "$1" ]; then
    ln -sfn "$1" "$WINEPREFIX/dosdevices/$2:"
  else
    rm -f "$WINEPREFIX/dosdevices/$2:"
  fi
}

case $action in
  setup)
    mkdir -p "$small" "$fat"
    unmount "$small"
    unmount "$fat"
    if mount -t tmpfs -o size=8m tmpfs "$small" 2>/dev/null; then
      show_as_drive "$small" s
      echo "test disks: $small as S: (8 MiB)"
    else
      show_as_drive "" s
      echo "test disks: cannot mount a tmpfs here; the tests that need S: are left out"
    fi
    rm -f "$fat_image"
    if truncate -s 16M "$fat_image" && mkfs.vfat "$fat_image" >/dev/null &&
      fusefat -o rw+ "$fat_image" "$fat" >/dev/null 2>&1 && mountpoint -q "$fat"; then
      show_as_drive "$fat" f
      echo "test disks: $fat as F: (16 MiB FAT)"
    else
      show_as_drive "" f
      echo "test disks: cannot mount a FAT volume here (mkfs.vfat, fusefat, /dev/fuse); the tests that need F: are left out"
    fi
    ;;
  cleanup)
    show_as_drive "" s
    show_as_drive "" f
    unmount "$small"
    unmount "$fat"
    rm -f "$fat_image"
    ;;
esac
exit 0
