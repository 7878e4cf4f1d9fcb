// Registering the program's own window classes.
#pragma once

#include <windows.h>

namespace ui {

struct WindowClass {
  const wchar_t* name;
  WNDPROC windowProc;
  HICON icon = nullptr;  // shown in the caption bar and task bar
  UINT style = 0;
};

// Registers the class once per process; later calls for the same name do
// nothing. Raises WindowError when the system refuses.
void RegisterWindowClass(const WindowClass& windowClass);

}  // namespace ui
