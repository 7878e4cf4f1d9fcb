#include "window_class.h"

#include "window_error.h"

namespace ui {

void RegisterWindowClass(const WindowClass& windowClass) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW registered{sizeof registered};
  if (GetClassInfoExW(instance, windowClass.name, &registered)) return;
  registered.style = windowClass.style;
  registered.lpfnWndProc = windowClass.windowProc;
  registered.hInstance = instance;
  registered.hIcon = windowClass.icon;
  registered.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  registered.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  registered.lpszClassName = windowClass.name;
  if (!RegisterClassExW(&registered)) throw WindowError();
}

}  // namespace ui
