// The one piece of code of a resource-only test module; it is only ever
// loaded as data, so this never runs.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
