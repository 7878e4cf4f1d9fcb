#include "application.h"

#include <commctrl.h>

#include <algorithm>
#include <new>
#include <utility>

#include "message_boxes.h"
#include "modal_scope.h"
#include "text.h"

namespace ui {

namespace {

// Posted to the application window to pass its activation on to a form.
constexpr UINT kActivateForm = WM_APP + 1;
// Buttons are numbered from here, clear of the numbers the keyboard handling
// sends for Enter and Escape in a dialog without such buttons (IDOK, IDCANCEL).
constexpr int kFirstButtonId = 100;
// The code shown for a failure from outside the program's own classes: that
// of a foreign C++ exception.
constexpr std::uint32_t kForeignExceptionCode = 0xE06D7363;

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

// The application title, taken from the program's file name.
std::wstring Title() {
  std::wstring path(32768, L'\0');  // the longest path the system has
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return ApplicationTitle(path);
}

void ShowFailure(HWND owner, std::string_view utf8Message) noexcept {
  try {
    ShowErrorBox(owner, WithFullStop(updater::win::Utf8ToWide(utf8Message)), Title());
  } catch (...) {
    // Out of memory while composing the box: nothing more can be shown.
  }
}

}  // namespace

// ---- the application ----

Application::Application(const wchar_t* className) {
  // The visual-style controls of version 6, which the manifest names.
  const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(className, &OwnedWindowProc<Application>, LoadIconW(instance, L"MAINICON"));
  // No size, in the middle of the screen: seen only as the task-bar entry
  // (and its menu, which offers minimise, restore, maximise and close).
  const HWND window =
      CreateWindowExW(0, className, Title().c_str(),
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                      nullptr, nullptr, instance, this);
  if (!window) throw WindowError(className);
  window_.Reset(window);
}

void Application::Run(Form& mainForm, int showCommand) {
  mainForm_ = &mainForm;
  mainFormShowPending_ = true;
  const int firstShow = FirstShowCommand(showCommand);
  if (firstShow == SW_SHOWMINNOACTIVE) {
    // The main form is shown, and its show handler run, only when the
    // player first brings the program back.
    minimised_ = true;
    ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
  } else {
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    ShowMainForm(firstShow);
  }
  MSG message;
  while (!terminated_ && GetMessageW(&message, nullptr, 0, 0) > 0)
    Dispatch(message);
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
    ShowWindow(Handle(), SW_RESTORE);
  }
  if (std::exchange(mainFormShowPending_, false)) mainForm_->RunShowHandler();
}

void Application::Minimise() {
  if (minimised_) return;
  minimised_ = true;
  for (const Form* form : forms_) {
    if (IsWindowVisible(form->Handle())) {
      hiddenByMinimise_.push_back(form->Handle());
      ShowWindow(form->Handle(), SW_HIDE);
    }
  }
  ShowWindow(Handle(), SW_MINIMIZE);
}

void Application::Restore(int mainFormShowCommand) {
  if (IsIconic(Handle()) || IsZoomed(Handle())) ShowWindow(Handle(), SW_RESTORE);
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
    const bool main = window == mainForm_->Handle();
    ShowWindow(window,
               main && mainFormShowCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOW);
  }
  PostMessageW(Handle(), kActivateForm, 0, 0);
}

void Application::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  PostQuitMessage(0);
}

void Application::Dispatch(MSG& message) {
  if (message.hwnd) {
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    const bool ofAForm = std::any_of(forms_.begin(), forms_.end(),
                                     [root](const Form* form) { return form->Handle() == root; });
    if (ofAForm && IsDialogMessageW(root, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

bool Application::SessionMayEnd() const {
  return std::none_of(forms_.begin(), forms_.end(),
                      [](const Form* form) { return form->closingPrevented_; });
}

void Application::ShowException(HWND owner) noexcept {
  try {
    throw;
  } catch (const updater::Exception& error) {
    ShowFailure(owner, error.Message());
  } catch (const std::bad_alloc&) {
    ShowFailure(owner, updater::EOutOfMemory().Message());
  } catch (...) {
    ShowFailure(owner, updater::EExternalException(kForeignExceptionCode).Message());
  }
}

LRESULT Application::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return SessionMayEnd();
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
      if (LOWORD(wParam) != WA_INACTIVE && !minimised_) PostMessageW(Handle(), kActivateForm, 0, 0);
      break;
    case kActivateForm:
      if (const HWND popup = GetLastActivePopup(Handle());
          popup != Handle() && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
        SetForegroundWindow(popup);
      }
      return 0;
    default:
      break;
  }
  return DefaultProcedure(Handle(), message, wParam, lParam);
}

// ---- the forms ----

namespace {

DWORD FormStyle(BorderStyle border) {
  return border == BorderStyle::Dialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
                                       : WS_OVERLAPPEDWINDOW;
}

DWORD FormExStyle(BorderStyle border) {
  // The dialog frame has no icon in its caption bar.
  return WS_EX_CONTROLPARENT | (border == BorderStyle::Dialog ? WS_EX_DLGMODALFRAME : 0);
}

// The form's outer size at `dpi`.
SIZE FormSize(const FormDescription& description, int dpi) {
  const DWORD style = FormStyle(description.borderStyle);
  const DWORD exStyle = FormExStyle(description.borderStyle);
  SIZE client{description.width, description.height};
  if (!description.sizeIsClientArea) {
    const SIZE frame = OuterSize({0, 0}, style, exStyle, kDesignDpi);
    client = {client.cx - frame.cx, client.cy - frame.cy};
  }
  return OuterSize({Scaled(client.cx, dpi), Scaled(client.cy, dpi)}, style, exStyle, dpi);
}

// The size of a control's text in `font`.
SIZE TextExtent(HWND control, HFONT font) {
  std::wstring text(GetWindowTextLengthW(control) + 1, L'\0');
  text.resize(GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
  SIZE extent{};
  const HDC screen = GetDC(nullptr);
  {
    const SelectedObject selected(screen, font);
    GetTextExtentPoint32W(screen, text.data(), static_cast<int>(text.size()), &extent);
  }
  ReleaseDC(nullptr, screen);
  return extent;
}

}  // namespace

Form::Form(Application& application, const FormDescription& description)
    : application_(application),
      fontName_(description.fontName),
      fontHeight_(description.fontHeight) {
  // A dialog frame shows no icon; other forms show the program's.
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(
      description.className, &OwnedWindowProc<Form>,
      description.borderStyle == BorderStyle::Dialog ? nullptr : LoadIconW(instance, L"MAINICON"),
      DLGWINDOWEXTRA);
  // Owned by the application window, the form gets no task-bar entry of its
  // own. Both forms are centred before they are seen, so they start at 0, 0,
  // on the primary display; they are sized once its DPI is known.
  const HWND window = CreateWindowExW(FormExStyle(description.borderStyle), description.className,
                                      description.caption, FormStyle(description.borderStyle), 0, 0,
                                      0, 0, application.Handle(), nullptr, instance, this);
  if (!window) throw WindowError(description.className);
  window_.Reset(window);
  dpi_ = DpiOf(window);
  font_ = CreateShiftJisFont(fontName_, Scaled(fontHeight_));
  const SIZE size = FormSize(description, dpi_);
  SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  application_.forms_.push_back(this);
}

Form::~Form() {
  std::erase(application_.forms_, this);
}

HWND Form::AddControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, Bounds designed,
                      bool sizedToText, int id, void* creationParameter) {
  // Destroyed with the form's window.
  const HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | style, 0, 0, 0, 0, Handle(),
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleW(nullptr), creationParameter);
  if (!control) throw WindowError(windowClass);
  controls_.push_back({control, designed, sizedToText});
  Place(controls_.back());
  return control;
}

void Form::Place(const Control& control) const {
  Bounds bounds{Scaled(control.designed.left), Scaled(control.designed.top),
                Scaled(control.designed.width), Scaled(control.designed.height)};
  if (control.sizedToText) {
    const SIZE text = TextExtent(control.window, font_.Get());
    bounds.width = text.cx;
    bounds.height = text.cy;
  }
  SetWindowPos(control.window, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
}

void Form::ChangeDpi(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  // The controls let go of the old font before it goes.
  const UniqueFont previous =
      std::exchange(font_, CreateShiftJisFont(fontName_, Scaled(fontHeight_)));
  for (const Control& control : controls_)
    Place(control);
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  OnDpiChanged();
}

HWND Form::AddButton(Bounds bounds, const wchar_t* caption, std::function<void()> onPress) {
  const int id = kFirstButtonId + static_cast<int>(buttons_.size());
  // The first button takes the focus when the form is activated, and with it
  // the default-button frame.
  const DWORD style = buttons_.empty() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  const HWND button =
      AddControl(L"BUTTON", caption, WS_VISIBLE | WS_TABSTOP | style, bounds, false, id);
  buttons_.push_back({button, std::move(onPress)});
  return button;
}

void Form::AddLabel(int left, int top, const wchar_t* caption) {
  AddControl(L"STATIC", caption, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, {left, top, 0, 0}, true);
}

HWND Form::AddProgressBar(Bounds bounds, int range) {
  const HWND bar = AddControl(PROGRESS_CLASSW, L"", 0, bounds);
  SendMessageW(bar, PBM_SETRANGE32, 0, range);
  return bar;
}

void Form::PreventClosing(const wchar_t* reason) {
  closingPrevented_ = true;
  EnableCloseCommands(false);
  ShutdownBlockReasonCreate(Handle(), reason);
}

void Form::AllowClosing() {
  closingPrevented_ = false;
  EnableCloseCommands(true);
  ShutdownBlockReasonDestroy(Handle());
}

// The close command of the form's system menu (and so its close box), and
// for the main form that of the task-bar entry's menu.
void Form::EnableCloseCommands(bool enabled) {
  const UINT state = MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(GetSystemMenu(Handle(), FALSE), SC_CLOSE, state);
  if (IsMainForm()) EnableMenuItem(GetSystemMenu(application_.Handle(), FALSE), SC_CLOSE, state);
}

void Form::ShowModal() {
  const ModalScope modal(Handle());
  modal_ = true;
  modalEnded_ = false;
  RunShowHandler();  // every modal show runs the show handler
  ShowWindow(Handle(), SW_SHOWNORMAL);
  SetForegroundWindow(Handle());
  MSG message;
  while (!modalEnded_) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the main loop
      break;
    }
    application_.Dispatch(message);
  }
  ShowWindow(Handle(), SW_HIDE);
  modal_ = false;
}

void Form::Close() {
  if (closingPrevented_) return;
  if (modal_) {
    modalEnded_ = true;
  } else if (IsMainForm()) {
    application_.Terminate();
  } else {
    ShowWindow(Handle(), SW_HIDE);
  }
}

void Form::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED) return;
  // Commands that name no button of the form, such as the keyboard
  // handling's IDCANCEL for Escape, do nothing; nor does a disabled button,
  // not even for a press already queued.
  const auto control = reinterpret_cast<HWND>(lParam);
  const auto pressed =
      std::find_if(buttons_.begin(), buttons_.end(),
                   [control](const Button& button) { return button.window == control; });
  if (pressed != buttons_.end() && IsWindowEnabled(control)) pressed->onPress();
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_QUERYENDSESSION:
      return application_.SessionMayEnd();
    case WM_DPICHANGED:
      ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOMMAND:
      // The program minimises as a whole, to its task-bar entry.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && IsMainForm()) {
        application_.Minimise();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      // Another program may show the main form before the player has
      // restored a minimised start: its show handler must still run first.
      if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) && IsMainForm()) {
        application_.MainFormShowing();
      }
      break;
    default:
      if (message >= WM_APP && message < 0xC000) {
        OnAppMessage(message, wParam, lParam);
        return 0;
      }
      break;
  }
  return DefaultProcedure(Handle(), message, wParam, lParam);
}

}  // namespace ui
