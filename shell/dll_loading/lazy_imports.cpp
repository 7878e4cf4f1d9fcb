// The resolver behind the lazy imports of system DLLs (make_lazy_imports.sh):
// the first call of such a function lands here, through its stub.
#include <windows.h>

#include <cstring>

// `tag` is "@lazy:DLL:FUNCTION". Loads the DLL (by then only from the
// system folder), stores the function's address in `importPointer`, where
// later calls find it, and returns it for the stub to jump to.
extern "C" void* ResolveLazyImport(void** importPointer, const char* tag) noexcept {
  constexpr std::size_t kPrefix = sizeof "@lazy:" - 1;
  const char* dllName = tag + kPrefix;
  const char* functionName = std::strchr(dllName, ':');
  char dll[64] = {};
  const std::size_t length = functionName ? static_cast<std::size_t>(functionName - dllName) : 0;
  if (length == 0 || length >= sizeof dll)
    RaiseException(STATUS_DLL_NOT_FOUND, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  std::memcpy(dll, dllName, length);

  HMODULE module = GetModuleHandleA(dll);
  if (!module) module = LoadLibraryA(dll);
  if (!module) RaiseException(STATUS_DLL_NOT_FOUND, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  // A function the system lacks stops the program as a missing import stops
  // it at start.
  const FARPROC function = GetProcAddress(module, functionName + 1);
  if (!function) RaiseException(STATUS_ENTRYPOINT_NOT_FOUND, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  *importPointer = reinterpret_cast<void*>(function);
  return *importPointer;
}
