#include "message_boxes.h"

#include <new>

#include "errors.h"
#include "screen.h"
#include "text.h"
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

std::wstring ApplicationTitle() {
  std::wstring path(32768, L'\0');  // the longest path the system has
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return ApplicationTitle(path);
}

namespace {

// The code shown for a failure from outside the program's own classes: that
// of a foreign C++ exception.
constexpr std::uint32_t kForeignExceptionCode = 0xE06D7363;

// The message of the exception being handled.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const updater::Exception& error) {
    return std::string(error.Message());
  } catch (const std::bad_alloc&) {
    return std::string(updater::EOutOfMemory().Message());
  } catch (...) {
    return std::string(updater::EExternalException(kForeignExceptionCode).Message());
  }
}

}  // namespace

void ShowError(HWND owner, HWND form) noexcept {
  try {
    const std::wstring text = WithFullStop(updater::win::Utf8ToWide(CurrentMessage()));
    const HWND active = GetActiveWindow();
    // The box disables its owner; the form is disabled here (MB_TASKMODAL
    // would do it only for a box without an owner, which would get a
    // task-bar entry of its own).
    const bool disable = form && IsWindowEnabled(form);
    if (disable) EnableWindow(form, FALSE);
    MessageBoxW(owner, text.c_str(), ApplicationTitle().c_str(),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    if (disable) EnableWindow(form, TRUE);
    if (active && IsWindow(active)) SetActiveWindow(active);
  } catch (...) {
    // Out of memory while composing the box: nothing more can be shown.
  }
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
