# The game's identity (resources/game_identity.txt) for the scripts: source
# this file, then `identity KEY` prints KEY's value, e.g.
#
#   exe=$(identity EXE_FILE)    # the game executable's name
#
# It reads the file in the source tree, never a build folder, and fails
# (exit code 1, a message on stderr) for a key the file does not hold.
# shellcheck shell=bash

GAME_IDENTITY_FILE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/resources/game_identity.txt

identity() {
  local line key value
  while IFS= read -r line; do
    key=${line%%=*}
    if [[ $line != \#* && $line == *=* && $key == "$1" ]]; then
      value=${line#*=}
      printf '%s\n' "$value"
      return 0
    fi
  done <"$GAME_IDENTITY_FILE"
  echo "identity: $GAME_IDENTITY_FILE holds no $1" >&2
  return 1
}
