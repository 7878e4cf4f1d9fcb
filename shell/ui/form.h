// Forms on the dialog manager. Each form is a dialog template of the
// resource script whose CLASS line names a class registered here, so that
// its window class is the name other programs see. The dialog manager does
// the rest: the keyboard (Tab between the buttons, Space and Enter press the
// focused one, which shows the default-button frame), the focus, and the
// modal loop.
#pragma once

#include <windows.h>

#include <string_view>

#include "errors.h"
#include "message_boxes.h"
#include "unique_handle.h"

namespace ui {

// The system would not make a window or register its class. Made at once
// after the failing call: the error names the class and the system's reason,
// taken from the calling thread's last error.
updater::EWindowError WindowError(std::wstring_view windowClass);

// Registers a window class of this module once per process, with
// `extraBytes` of its own in each window; later calls for the same name do
// nothing. Raises WindowError when the system refuses.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr,
                         int extraBytes = 0);

// Registers a class of forms: windows of the dialog manager, showing `icon`
// in their caption (null: none).
inline void RegisterFormClass(const wchar_t* name, HICON icon) {
  RegisterWindowClass(name, DefDlgProcW, icon, DLGWINDOWEXTRA);
}

// The dialog procedure of the forms of type `Form`, the one entry point of
// their messages: the object is WM_INITDIALOG's parameter, and from then on
// every message goes to its HandleMessage, whose result is the procedure's
// (TRUE: handled). An exception leaving it is shown in the error box, and
// the program goes on. WM_INITDIALOG is to give FALSE: the focus set on the
// form while it is hidden would activate it unseen, and its caption would
// stay drawn inactive when it appears; the dialog manager gives the first
// button the focus when the form is first activated.
template <class Form>
INT_PTR CALLBACK FormProcedure(HWND form, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(form, DWLP_USER, lParam);
  auto* const handler = reinterpret_cast<Form*>(GetWindowLongPtrW(form, DWLP_USER));
  if (!handler) return FALSE;
  try {
    return handler->HandleMessage(form, message, wParam, lParam);
  } catch (...) {
    ShowError(GetWindow(form, GW_OWNER), form);
    return FALSE;
  }
}

// A modeless form, destroyed with the object it belongs to: cut off from the
// object first, so that the messages of its destruction reach no handler.
inline void DestroyForm(HWND form) {
  SetWindowLongPtrW(form, DWLP_USER, 0);
  DestroyWindow(form);
}
using UniqueForm = updater::win::UniqueHandle<HWND, DestroyForm>;

}  // namespace ui
