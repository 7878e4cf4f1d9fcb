#include "image.h"

#include <stdexcept>

namespace ui {

namespace {

constexpr const wchar_t* kImageClass = L"TImage";

void RegisterImageClass(WNDPROC windowProc) {
  WNDCLASSEXW windowClass{sizeof windowClass};
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (GetClassInfoExW(instance, kImageClass, &windowClass)) return;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kImageClass;
  if (!RegisterClassExW(&windowClass)) throw std::runtime_error("image class not registered");
}

const wchar_t* RegisteredImageClass(WNDPROC windowProc) {
  RegisterImageClass(windowProc);
  return kImageClass;
}

}  // namespace

void TCanvas::FillRect(const RECT& rect) {
  if (Brush.Style() == TBrushStyle::bsSolid) {
    const UniqueBrush brush(CreateSolidBrush(Brush.Color()));
    ::FillRect(dc_, &rect, brush.Get());
  }
  InvalidateRect(control_, &rect, FALSE);
}

void TCanvas::TextOut(int x, int y, std::wstring_view text) {
  const UniqueFont font(CreateFontFrom({Font.name.c_str(), Font.height, Font.charset}));
  const SelectedObject selected(dc_, font.Get());
  SetTextColor(dc_, Font.color);
  if (Brush.Style() == TBrushStyle::bsClear) {
    SetBkMode(dc_, TRANSPARENT);
  } else {
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, Brush.Color());
  }
  SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ExtTextOutW(dc_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
  InvalidateRect(control_, nullptr, FALSE);
}

TImage::TImage(TForm& form, const ControlDescription& description, int id)
    : TControl(form, description, id, RegisteredImageClass(&TImage::WindowProc), 0) {
  SetWindowLongPtrW(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TCanvas& TImage::Canvas() {
  if (!canvas_) {
    // A 32-bit top-down bitmap of the control's size, made on first use.
    const int width = Description().width;
    const int height = Description().height;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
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

void TImage::Paint() {
  PAINTSTRUCT paint;
  const HDC target = BeginPaint(Handle(), &paint);
  if (dc_) {
    BitBlt(target, 0, 0, Description().width, Description().height, dc_.Get(), 0, 0, SRCCOPY);
  } else {
    FillRect(target, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  }
  EndPaint(Handle(), &paint);
}

LRESULT CALLBACK TImage::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* image = reinterpret_cast<TImage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
