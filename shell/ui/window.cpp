#include "window.h"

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

// "ウィンドウ TForm1 を作成できません (エラー 8: <the system's reason>)":
// the window cannot be made.
std::string WindowErrorMessage(std::wstring_view windowClass, DWORD error) {
  using updater::win::WideToUtf8;
  std::string message = "ウィンドウ " + WideToUtf8(windowClass) + " を作成できません (エラー " +
                        std::to_string(error);
  if (const std::wstring reason = SystemErrorText(error); !reason.empty())
    message += ": " + WideToUtf8(reason);
  return message + ")";
}

}  // namespace

WindowError::WindowError(std::wstring_view windowClass)
    : Exception(WindowErrorMessage(windowClass, GetLastError())) {}

void RegisterWindowClass(const wchar_t* name, WNDPROC windowProc, HICON icon, int extraBytes) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW registered{sizeof registered};
  if (GetClassInfoExW(instance, name, &registered)) return;
  registered.lpfnWndProc = windowProc;
  registered.cbWndExtra = extraBytes;
  registered.hInstance = instance;
  registered.hIcon = icon;
  registered.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  registered.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  registered.lpszClassName = name;
  if (!RegisterClassExW(&registered)) throw WindowError(name);
}

}  // namespace ui
