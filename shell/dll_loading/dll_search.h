// Where the program lets the system look for DLLs.
#pragma once

// Started from a download folder, and elevated where the player may elevate,
// the program must never load a DLL that someone placed beside it or in the
// current folder: such a DLL would run with the program's rights. Called
// first thing in the entry routine, this makes every later DLL load the
// program causes, including those the system's own DLLs make on its behalf
// (themes, version information, cryptography, the window manager), search
// the system folder only. Where the system is too old for that, only the
// current folder is taken out of the search (see the README).
void LimitDllSearchToSystemFolder();
