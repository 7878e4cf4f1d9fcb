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

// The window procedure of a class whose windows each belong to an object of
// `Owner` (passed as the creation parameter): messages go to the owner's
// HandleMessage once its Handle() is set. No exception may cross the
// system's code that called the procedure: one leaving HandleMessage goes to
// the owner's HandleException, which shows it.
template <class Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!owner || !owner->Handle()) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return owner->HandleMessage(message, wParam, lParam);
  } catch (...) {
    owner->HandleException();
    return 0;
  }
}

}  // namespace ui
