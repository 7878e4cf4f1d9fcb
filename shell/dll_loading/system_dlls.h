// DLLs loaded from the system folder, and functions of system DLLs that only
// later versions of Windows have, looked up at run time so that the program
// still starts on Windows Vista.
#pragma once

#include <windows.h>

// Loads a DLL by full path from the system folder; its own dependencies are
// then looked for there first too. Null when it cannot be loaded.
HMODULE LoadFromSystemFolder(const wchar_t* dll) noexcept;

// The function `name` of the system DLL `dll`, taken where the process has
// it loaded already, or else loaded from the system folder: null where this
// Windows lacks either.
FARPROC FindSystemFunctionAddress(const wchar_t* dll, const char* name) noexcept;

// The same, as a pointer of the function's type, `Function`.
template <class Function>
Function FindSystemFunction(const wchar_t* dll, const char* name) noexcept {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(FindSystemFunctionAddress(dll, name)));
}
