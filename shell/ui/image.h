// The image control: keeps a bitmap of its own size and shows it unscaled at
// its top-left corner.
#pragma once

#include <windows.h>

#include "application.h"
#include "gdi.h"
#include "window.h"

namespace ui {

class Image {
 public:
  // A control of class `className` in `form`, placed for the form's DPI as
  // its other controls are.
  Image(Form& form, const wchar_t* className, Bounds bounds);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The control's size, and so the bitmap's, in pixels.
  SIZE Size() const;
  // A device context that draws into the control's bitmap, which is made
  // anew whenever the control's size has changed since the last call; the
  // control shows what was drawn at its next repaint. Raises std::bad_alloc
  // when the system has no room for the bitmap.
  HDC BitmapDc();

 private:
  template <class Owner>
  friend LRESULT CALLBACK OwnedWindowProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT DefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND Handle() const { return window_.Get(); }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void HandleException() noexcept { form_.HandleException(); }
  void Paint();

  Form& form_;
  SIZE bitmapSize_{};
  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;
  OwnedWindow window_;
};

}  // namespace ui
