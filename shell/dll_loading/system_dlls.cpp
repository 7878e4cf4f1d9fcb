#include "system_dlls.h"

HMODULE LoadFromSystemFolder(const wchar_t* dll) noexcept {
  wchar_t path[MAX_PATH];
  const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
  const int name = lstrlenW(dll);
  if (folder == 0 || folder + 1 + name >= MAX_PATH) return nullptr;
  path[folder] = L'\\';
  lstrcpyW(path + folder + 1, dll);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC FindSystemFunctionAddress(const wchar_t* dll, const char* name) noexcept {
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadFromSystemFolder(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}
