#include "form.h"

#include <string>

#include "text.h"

namespace ui {

namespace {

// The system's text for an error code, without its closing line break;
// empty if it has none.
std::wstring SystemErrorText(DWORD error) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  while (length > 0 &&
         (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
    --length;
  }
  return std::wstring(text, length);
}

}  // namespace

updater::EWindowError WindowError(std::wstring_view windowClass) {
  const DWORD error = GetLastError();
  using updater::win::WideToUtf8;
  return updater::EWindowError(WideToUtf8(windowClass), error, WideToUtf8(SystemErrorText(error)));
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, int extraBytes) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW registered{sizeof registered};
  if (GetClassInfoExW(instance, name, &registered)) return;
  registered.lpfnWndProc = procedure;
  registered.cbWndExtra = extraBytes;
  registered.hInstance = instance;
  registered.hIcon = icon;
  registered.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  registered.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  registered.lpszClassName = name;
  if (!RegisterClassExW(&registered)) throw WindowError(name);
}

}  // namespace ui
