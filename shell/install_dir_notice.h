// The notice shown when the game's install folder cannot be found. It offers
// no way to choose a folder: the player can only close it, with its button
// or its close box (Escape does nothing).
#pragma once

#include <windows.h>

// Shows the notice modally, owned by `owner` and centred on the primary
// display, until the player closes it. Raises WindowError when the system
// refuses.
void ShowInstallDirNotice(HWND owner);
