#include "message_boxes.h"

#include "modal_scope.h"
#include "screen.h"
#include "unique_handle.h"

namespace ui {

std::wstring WithFullStop(std::wstring message) {
  if (!message.empty() && message.back() > L'.') message += L'.';
  return message;
}

std::wstring ApplicationTitle(std::wstring_view executablePath) {
  const std::size_t folderEnd = executablePath.find_last_of(L"\\/:");
  std::wstring_view name =
      folderEnd == std::wstring_view::npos ? executablePath : executablePath.substr(folderEnd + 1);
  name = name.substr(0, name.find(L'.'));
  std::wstring title(name);
  if (title.size() > 1) CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
  return title;
}

void ShowErrorBox(HWND owner, const std::wstring& text, const std::wstring& caption) {
  const HWND active = GetActiveWindow();
  {
    const ModalScope modal(owner);
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  }
  if (active && IsWindow(active)) SetActiveWindow(active);
}

namespace {

void UnhookHook(HHOOK hook) {
  UnhookWindowsHookEx(hook);
}
using UniqueHook = updater::win::UniqueHandle<HHOOK, UnhookHook>;

// Moves the message box, when it is first activated, to the centre of the
// primary display.
LRESULT CALLBACK CentreMessageBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    if (lstrcmpW(className, L"#32770") == 0) CentreOnScreen(box);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowInformationBox(HWND owner, const std::wstring& text, const std::wstring& caption) {
  const UniqueHook hook(SetWindowsHookExW(WH_CBT, CentreMessageBox, nullptr, GetCurrentThreadId()));
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace ui
