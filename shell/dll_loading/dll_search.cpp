#include "dll_search.h"

#include <windows.h>

#include "system_dlls.h"

namespace {

// DLLs that the system's own DLLs load for a windowed program when first
// needed (themes, the window manager, alpha blending, version information).
// Some loads of that kind are resolved through the search path the process
// started with: on Windows without SetDefaultDllDirectories, and for delay
// loads under Wine. These DLLs are therefore loaded at once, by full path
// from the system folder; a later load by name finds them loaded already.
constexpr const wchar_t* kLoadedOnDemandBySystemDlls[] = {
    L"uxtheme.dll",
    L"dwmapi.dll",
    L"msimg32.dll",
    L"version.dll",
};

}  // namespace

void LimitDllSearchToSystemFolder() {
  // Windows 8 and later have it, Vista and 7 with their security update
  // KB2533623; it is looked up so that the program still starts without it.
  const auto setDefaultDllDirectories =
      FindSystemFunction<BOOL(WINAPI*)(DWORD)>(L"kernel32.dll", "SetDefaultDllDirectories");
  if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetDllDirectoryW(L"");  // at least the current folder leaves the search
  }
  for (const wchar_t* dll : kLoadedOnDemandBySystemDlls)
    LoadFromSystemFolder(dll);
}
