// The windows that belong to objects (the application window, the forms,
// the image control): their classes, their one window procedure, their
// destruction, and the failure to make one.
#pragma once

#include <windows.h>

#include <string_view>

#include "errors.h"
#include "unique_handle.h"

namespace ui {

// The system would not make a window or register its class. Made at once
// after the failing call: the error names the class and the system's reason,
// taken from the calling thread's last error.
updater::EWindowError WindowError(std::wstring_view windowClass);

// Registers a class of this module once per process, with `extraBytes` of
// its own in each window; later calls for the same name do nothing. Raises
// WindowError when the system refuses.
void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, HICON icon = nullptr,
                         int extraBytes = 0);

// The window procedure of every class whose windows each belong to an
// object of `Owner`, passed as the creation parameter: messages go to the
// owner's HandleMessage once its Handle() is set, and to the class's default
// processing, Owner::DefaultProcedure, before. No exception may cross the
// system's code that called the procedure: one leaving HandleMessage goes to
// the owner's HandleException, which shows it.
template <class Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!owner || !owner->Handle()) return Owner::DefaultProcedure(window, message, wParam, lParam);
  try {
    return owner->HandleMessage(message, wParam, lParam);
  } catch (...) {
    owner->HandleException();
    return 0;
  }
}

// Destroys a window that belongs to an object which is itself being
// destroyed: the window is cut off from it first, so that the messages of
// its destruction go to the class's default processing only.
inline void DestroyOwnedWindow(HWND window) {
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}
using OwnedWindow = updater::win::UniqueHandle<HWND, DestroyOwnedWindow>;

}  // namespace ui
