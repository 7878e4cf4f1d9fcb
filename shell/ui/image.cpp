#include "image.h"

#include <new>

namespace ui {

Image::Image(Form& form, const wchar_t* className, Bounds bounds) : form_(form) {
  RegisterWindowClass(className, &OwnedWindowProc<Image>);
  window_.Reset(form.AddControl(className, L"", WS_VISIBLE, bounds, false, 0, this));
}

SIZE Image::Size() const {
  RECT client{};
  GetClientRect(Handle(), &client);
  return {client.right, client.bottom};
}

HDC Image::BitmapDc() {
  const SIZE size = Size();
  if (!dc_ || size.cx != bitmapSize_.cx || size.cy != bitmapSize_.cy) {
    // A 32-bit top-down bitmap of the control's size.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc) throw std::bad_alloc();
    SelectObject(dc.Get(), bitmap.Get());
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    bitmapSize_ = size;
  }
  InvalidateRect(Handle(), nullptr, FALSE);
  return dc_.Get();
}

void Image::Paint() {
  PAINTSTRUCT paint;
  const HDC target = BeginPaint(Handle(), &paint);
  if (dc_) {
    BitBlt(target, 0, 0, bitmapSize_.cx, bitmapSize_.cy, dc_.Get(), 0, 0, SRCCOPY);
  } else {
    FillRect(target, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  }
  EndPaint(Handle(), &paint);
}

LRESULT Image::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // Paint covers everything
    default:
      return DefaultProcedure(Handle(), message, wParam, lParam);
  }
}

}  // namespace ui
