#include "dll_search.h"

#include <windows.h>

#include <string>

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

void LoadFromSystemFolder(const wchar_t* dll) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring path = std::wstring(folder, length) + L"\\" + dll;
  // Its own dependencies are then looked for in the system folder first too.
  LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void LimitDllSearchToSystemFolder() {
  // Windows 8 and later have it, Vista and 7 with their security update
  // KB2533623; it is looked up so that the program still starts without it.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefaultDllDirectories =
      reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetDllDirectoryW(L"");  // at least the current folder leaves the search
  }
  for (const wchar_t* dll : kLoadedOnDemandBySystemDlls)
    LoadFromSystemFolder(dll);
}
