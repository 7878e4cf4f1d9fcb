#include "application.h"

#include <commctrl.h>

#include <new>
#include <utility>

#include "message_boxes.h"
#include "screen.h"
#include "text.h"
#include "window_class.h"
#include "window_error.h"

namespace ui {

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
// Posted to the application window to pass its activation on to a form.
constexpr UINT kActivateForm = WM_APP + 1;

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

Application::~Application() {
  forms_.clear();
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void Application::Initialize() {
  // The visual-style controls of version 6, which the manifest names.
  const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(
      {kApplicationClass, &OwnedWindowProc<Application>, LoadIconW(instance, L"MAINICON")});
  // No size, in the middle of the screen: seen only as the task-bar entry
  // (and its menu, which offers minimise, restore, maximise and close).
  window_ = CreateWindowExW(0, kApplicationClass, Title().c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                            ScreenWidth() / 2, ScreenHeight() / 2, 0, 0, nullptr, nullptr, instance,
                            this);
  if (!window_) throw WindowError();
}

void Application::Run(int showCommand) {
  if (!mainForm_) return;
  const int firstShow = FirstShowCommand(showCommand);
  if (firstShow == SW_SHOWMINNOACTIVE) {
    // The main form is shown, and its show handler run, only when the
    // player first brings the program back.
    minimised_ = true;
    ShowWindow(window_, SW_SHOWMINNOACTIVE);
  } else {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    ShowMainForm(firstShow);
  }
  MSG message;
  while (!terminated_) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
    Dispatch(message);
  }
}

void Application::ShowMainForm(int showCommand) {
  MainFormShowing();
  // The show handler ended the program: the window never appears.
  if (terminated_) return;
  const HWND main = mainForm_->Handle();
  ShowWindow(main, showCommand);
  UpdateWindow(main);
  SetForegroundWindow(main);
}

void Application::MainFormShowing() {
  if (minimised_) {  // shown directly by another program while minimised
    minimised_ = false;
    hiddenByMinimise_.clear();
    ShowWindow(window_, SW_RESTORE);
  }
  if (!std::exchange(mainFormShowPending_, false)) return;
  mainForm_->RunShowHandler();
}

void Application::Minimise() {
  if (minimised_) return;
  minimised_ = true;
  for (const auto& form : forms_) {
    if (IsWindowVisible(form->Handle())) {
      hiddenByMinimise_.push_back(form->Handle());
      ShowWindow(form->Handle(), SW_HIDE);
    }
  }
  ShowWindow(window_, SW_MINIMIZE);
}

void Application::Restore(int mainFormShowCommand) {
  if (IsIconic(window_) || IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
  if (!std::exchange(minimised_, false)) {
    if (mainFormShowCommand == SW_SHOWMAXIMIZED && mainForm_) {
      ShowWindow(mainForm_->Handle(), SW_SHOWMAXIMIZED);
    }
    return;
  }
  if (mainFormShowPending_) {
    ShowMainForm(mainFormShowCommand);
    return;
  }
  for (const HWND window : std::exchange(hiddenByMinimise_, {})) {
    const bool main = mainForm_ && window == mainForm_->Handle();
    ShowWindow(window,
               main && mainFormShowCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOW);
  }
  PostMessageW(window_, kActivateForm, 0, 0);
}

void Application::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    Dispatch(message);
  }
}

void Application::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

bool Application::IsFormWindow(HWND window) const {
  for (const auto& form : forms_) {
    if (form->Handle() == window) return true;
  }
  return false;
}

void Application::Dispatch(MSG& message) {
  if (message.hwnd) {
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (IsFormWindow(root) && IsDialogMessageW(root, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

std::wstring Application::Title() const {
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

void Application::HandleException() noexcept {
  try {
    throw;
  } catch (const updater::Exception& error) {
    ShowException(error.Message());
  } catch (const std::bad_alloc&) {
    ShowException(updater::EOutOfMemory().Message());
  } catch (...) {
    // A failure from outside the program's own classes, shown by the code a
    // foreign C++ exception carries.
    ShowException(updater::EExternalException(kForeignExceptionCode).Message());
  }
}

void Application::ShowException(std::string_view utf8Message) noexcept {
  try {
    ShowErrorBox(window_, WithFullStop(updater::win::Utf8ToWide(utf8Message)), Title());
  } catch (...) {
    // Out of memory while composing the box: nothing more can be shown.
  }
}

LRESULT Application::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:  // the task-bar entry's menu, or its button
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimise();
          return 0;
        case SC_RESTORE:
          Restore(SW_SHOWNORMAL);
          return 0;
        case SC_MAXIMIZE:
          Restore(SW_SHOWMAXIMIZED);
          return 0;
        case SC_CLOSE:
          if (mainForm_) mainForm_->Close();
          return 0;
        default:
          break;
      }
      break;
    case WM_SIZE:
      // Restored or maximised by another route than the menu (another
      // program's ShowWindow, say): the same as a restore.
      if (wParam != SIZE_MINIMIZED && minimised_) {
        Restore(wParam == SIZE_MAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
      }
      break;
    case WM_ACTIVATE:
      // The window of no size passes its activation on to the form in use.
      if (LOWORD(wParam) != WA_INACTIVE && !minimised_) PostMessageW(window_, kActivateForm, 0, 0);
      break;
    case kActivateForm:
      if (const HWND popup = GetLastActivePopup(window_);
          popup != window_ && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
        SetForegroundWindow(popup);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace ui
