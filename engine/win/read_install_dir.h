// Where the game is installed: the string value GameDir under the current
// user's key of the game, as the game's installer records it.
#pragma once

#include <windows.h>

#include <string>

#include "game_identity.h"

namespace updater {

struct RegistryLocation {
  HKEY root = HKEY_CURRENT_USER;
  std::wstring makerKey = game_identity::kRegistryMakerKey;      // created when absent
  std::wstring productKey = game_identity::kRegistryProductKey;  // never created
  std::wstring valueName = game_identity::kInstallDirValue;
};

// The install folder, or the empty string when the registry does not name
// one (maker key unusable, product key or value missing, value without data).
// Keys are opened for reading only. REG_SZ data is taken as stored, up to its
// first NUL; REG_EXPAND_SZ data is expanded. Raises ERegistryException naming
// the value when it has data of another type or its data cannot be read.
std::wstring ReadInstallDir(const RegistryLocation& location = {});

}  // namespace updater
