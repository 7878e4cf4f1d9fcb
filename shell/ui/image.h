// The image control: keeps a bitmap of its own size and shows it unscaled at
// its top-left corner.
#pragma once

#include <windows.h>

#include "form.h"
#include "gdi.h"

namespace ui {

class Image {
 public:
  // Registers the control's class, `className`, for the forms' templates to
  // name. Raises WindowError when the system refuses.
  static void RegisterClass(const wchar_t* className) {
    RegisterWindowClass(className, &WindowProcedure);
  }

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Shows this image in `control`, a window of the class registered above
  // that outlives the object's use.
  void Attach(HWND control);
  // The control's size, and so the bitmap's, in pixels.
  SIZE Size() const;
  // A device context that draws into the control's bitmap, which is made
  // anew whenever the control's size has changed since the last call; the
  // control shows what was drawn at its next repaint. Raises std::bad_alloc
  // when the system has no room for the bitmap.
  HDC BitmapDc();

 private:
  static LRESULT CALLBACK WindowProcedure(HWND control, UINT message, WPARAM wParam,
                                          LPARAM lParam) noexcept;

  HWND control_ = nullptr;
  SIZE bitmapSize_{};
  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;
};

}  // namespace ui
