/*
 * Gives a window a drawing surface that survives repaints: callers draw into a memory DC, and the
 * window procedure copies its bitmap to the screen. Attach must come first, since it supplies the
 * window to measure and stores the pointer that the painting code looks up. BitmapDc then creates
 * or reuses the bitmap and requests the repaint.
 */
#include "image.h"

#include <new>

namespace ui {

void Image::Attach(HWND control) {
  control_ = control;
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

SIZE Image::Size() const {
  RECT client{};
  GetClientRect(control_, &client);
  return {client.right, client.bottom};
}

HDC Image::BitmapDc() {
  const SIZE size = Size();
  if (!dc_ || size.cx != bitmapSize_.cx || size.cy != bitmapSize_.cy) {
    // A 32-bit top-down bitmap of the control's size.
    BITMAPINFO info{};
    // The negative height makes the first row in memory the top one.
    info.bmiHeader = {sizeof info.bmiHeader, size.cx, -size.cy, 1, 32, BI_RGB};
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc) throw std::bad_alloc();
    SelectObject(dc.Get(), bitmap.Get());
    // The DC is replaced before the bitmap because GDI does not delete a bitmap that is still
    // selected into a DC.
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    bitmapSize_ = size;
  }
  // This only marks the control for painting; WM_PAINT comes through the message loop, after a
  // caller on the same thread has finished drawing.
  InvalidateRect(control_, nullptr, FALSE);
  return dc_.Get();
}

LRESULT CALLBACK Image::WindowProcedure(HWND control, UINT message, WPARAM wParam,
                                        LPARAM lParam) noexcept {
  switch (message) {
    case WM_PAINT: {
      const auto* image = reinterpret_cast<const Image*>(GetWindowLongPtrW(control, GWLP_USERDATA));
      PAINTSTRUCT paint;
      const HDC target = BeginPaint(control, &paint);
      if (image && image->dc_) {
        BitBlt(target, 0, 0, image->bitmapSize_.cx, image->bitmapSize_.cy, image->dc_.Get(), 0, 0,
               SRCCOPY);
      } else {
        FillRect(target, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
      }
      EndPaint(control, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

}  // namespace ui
