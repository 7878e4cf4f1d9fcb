// A DLL that reports being loaded: it appends its own path to the file that
// the environment variable UPDATER_DLL_MARKER names. Copied beside the
// updater under the names of DLLs the system loads, it shows whether the
// updater ever takes a DLL from its own folder.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t markerFile[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"UPDATER_DLL_MARKER", markerFile, MAX_PATH) - 1 >= MAX_PATH - 1) {
    return TRUE;
  }
  wchar_t line[MAX_PATH + 2] = {};
  const DWORD length = GetModuleFileNameW(self, line, MAX_PATH);
  line[length] = L'\n';
  const HANDLE file = CreateFileW(markerFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, line, (length + 1) * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
  }
  return TRUE;
}
