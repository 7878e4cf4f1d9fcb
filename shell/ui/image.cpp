#include "image.h"

#include <new>

#include "window_class.h"

namespace ui {

namespace {

constexpr wchar_t kImageClass[] = L"TImage";

const wchar_t* RegisteredImageClass(WNDPROC windowProc) {
  RegisterWindowClass({kImageClass, windowProc});
  return kImageClass;
}

}  // namespace

void Canvas::FillRect(const RECT& rect) {
  if (brush.Style() == BrushStyle::Solid) {
    const UniqueBrush solid(CreateSolidBrush(brush.GetColor()));
    ::FillRect(dc_, &rect, solid.Get());
  }
  InvalidateRect(control_, &rect, FALSE);
}

void Canvas::TextOut(int x, int y, std::wstring_view text) {
  const UniqueFont created(CreateFontFrom({font.name.c_str(), font.height, font.charset}));
  const SelectedObject selected(dc_, created.Get());
  SetTextColor(dc_, font.color);
  if (brush.Style() == BrushStyle::Clear) {
    SetBkMode(dc_, TRANSPARENT);
  } else {
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, brush.GetColor());
  }
  SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ExtTextOutW(dc_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  InvalidateRect(control_, nullptr, FALSE);
}

Image::Image(Form& form, Bounds bounds)
    : Control(form, bounds, RegisteredImageClass(&Image::WindowProc), nullptr, 0) {
  SetWindowLongPtrW(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Canvas& Image::GetCanvas() {
  if (!canvas_) {
    // A 32-bit top-down bitmap of the control's size, made on first use.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = Width();
    info.bmiHeader.biHeight = -Height();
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
    canvas_.emplace(dc_.Get(), Handle());
  }
  return *canvas_;
}

void Image::Paint() {
  PAINTSTRUCT paint;
  const HDC target = BeginPaint(Handle(), &paint);
  if (dc_) {
    BitBlt(target, 0, 0, Width(), Height(), dc_.Get(), 0, 0, SRCCOPY);
  } else {
    ::FillRect(target, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  }
  EndPaint(Handle(), &paint);
}

LRESULT CALLBACK Image::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* image = reinterpret_cast<Image*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (image) {
    switch (message) {
      case WM_PAINT:
        image->Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the bitmap covers everything
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ui
