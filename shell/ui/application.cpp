#include "application.h"

#include <commctrl.h>

#include <new>

#include "errors.h"
#include "message_boxes.h"
#include "text.h"

namespace ui {

TApplication Application;

namespace {

// The main form honours a maximised or a minimised start; any other start-up
// show command shows it normally.
int FirstShowCommand(int startupShowCommand) {
  switch (startupShowCommand) {
    case SW_SHOWMAXIMIZED:
      return SW_SHOWMAXIMIZED;
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      return SW_SHOWMINNOACTIVE;
    default:
      return SW_SHOWNORMAL;
  }
}

}  // namespace

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

void TApplication::Run(int showCommand) {
  if (!mainForm_) return;
  mainForm_->Show(FirstShowCommand(showCommand));
  MSG message;
  while (!terminated_) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    Dispatch(message);
  }
}

void TApplication::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    Dispatch(message);
  }
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

bool TApplication::IsFormWindow(HWND window) const {
  for (const auto& form : forms_) {
    if (form->Handle() == window) return true;
  }
  return false;
}

void TApplication::Dispatch(MSG& message) {
  if (message.hwnd) {
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (IsFormWindow(root) && IsDialogMessageW(root, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

std::wstring TApplication::Title() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return ApplicationTitle(path);
    }
    path.resize(path.size() * 2);
  }
}

void TApplication::HandleException() noexcept {
  try {
    throw;
  } catch (const updater::Exception& error) {
    ShowException(error.Message());
  } catch (const std::bad_alloc&) {
    ShowException(updater::EOutOfMemory().Message());
  } catch (...) {
    // A failure from outside the program's own classes, shown by the code a
    // foreign C++ exception carries.
    ShowException(updater::EExternalException(0xE06D7363).Message());
  }
}

void TApplication::ShowException(std::string_view utf8Message) noexcept {
  try {
    ShowErrorBox(WithFullStop(updater::win::Utf8ToWide(utf8Message)), Title());
  } catch (...) {
    // Out of memory while composing the box: nothing more can be shown.
  }
}

}  // namespace ui
