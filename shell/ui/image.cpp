#include "image.h"

#include <new>

namespace ui {

Image::Image(Form& form, const wchar_t* className, Bounds bounds) : form_(form), bounds_(bounds) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(className, &OwnedWindowProc<Image>);
  const HWND window =
      CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                      bounds.width, bounds.height, form.Handle(), nullptr, instance, this);
  if (!window) throw WindowError(className);
  window_.Reset(window);
}

HDC Image::BitmapDc() {
  if (!dc_) {
    // A 32-bit top-down bitmap of the control's size.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bounds_.width;
    info.bmiHeader.biHeight = -bounds_.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc) throw std::bad_alloc();
    SelectObject(dc.Get(), bitmap.Get());
    bitmap_ = std::move(bitmap);
    dc_ = std::move(dc);
  }
  InvalidateRect(Handle(), nullptr, FALSE);
  return dc_.Get();
}

void Image::Paint() {
  PAINTSTRUCT paint;
  const HDC target = BeginPaint(Handle(), &paint);
  if (dc_) {
    BitBlt(target, 0, 0, bounds_.width, bounds_.height, dc_.Get(), 0, 0, SRCCOPY);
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
