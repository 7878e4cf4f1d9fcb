#include "form.h"

#include "application.h"
#include "controls.h"
#include "modal_scope.h"
#include "window_class.h"
#include "window_error.h"

namespace ui {

namespace {

constexpr int kFirstControlId = 100;

DWORD FormStyle(BorderStyle border) {
  return border == BorderStyle::Dialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
                                       : WS_OVERLAPPEDWINDOW;
}

DWORD FormExStyle(BorderStyle border) {
  // The dialog frame has no icon in its caption bar.
  return WS_EX_CONTROLPARENT | (border == BorderStyle::Dialog ? WS_EX_DLGMODALFRAME : 0);
}

SIZE OuterSize(const FormDescription& description) {
  if (!description.sizeIsClientArea) return {description.width, description.height};
  RECT rect{0, 0, description.width, description.height};
  AdjustWindowRectEx(&rect, FormStyle(description.borderStyle), FALSE,
                     FormExStyle(description.borderStyle));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

Form::Form(Application& application, const FormDescription& description)
    : application_(application), font_(CreateFontFrom(description.font)) {
  // A dialog frame shows no icon; other forms show the program's.
  const HICON icon = description.borderStyle == BorderStyle::Dialog
                         ? nullptr
                         : LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  RegisterWindowClass({description.className, &OwnedWindowProc<Form>, icon, CS_DBLCLKS});
  const SIZE size = OuterSize(description);
  // Owned by the application window, the form gets no task-bar entry of its
  // own: the program has one, the application window's.
  handle_ = CreateWindowExW(FormExStyle(description.borderStyle), description.className,
                            description.caption, FormStyle(description.borderStyle),
                            description.left, description.top, size.cx, size.cy,
                            application.Handle(), nullptr, GetModuleHandleW(nullptr), this);
  if (!handle_) throw WindowError();
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
}

Form::~Form() {
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

void Form::HandleException() noexcept {
  application_.HandleException();
}

int Form::AddControl(Control& control) {
  controls_.push_back(&control);
  return kFirstControlId + static_cast<int>(controls_.size()) - 1;
}

int Form::ShowModal() {
  const ModalScope modal(handle_);
  modal_ = true;
  modalResult_ = mrNone;
  RunShowHandler();  // every modal show runs the show handler
  ShowWindow(handle_, SW_SHOWNORMAL);
  SetForegroundWindow(handle_);
  while (modalResult_ == mrNone) {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the main loop
      modalResult_ = mrCancel;
      break;
    }
    application_.Dispatch(message);
  }
  ShowWindow(handle_, SW_HIDE);
  modal_ = false;
  return modalResult_;
}

void Form::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
  } else if (this == application_.MainForm()) {
    application_.Terminate();
  } else {
    ShowWindow(handle_, SW_HIDE);
  }
}

void Form::RestoreFocus() {
  const HWND target = lastFocus_ && IsWindowEnabled(lastFocus_)
                          ? lastFocus_
                          : GetNextDlgTabItem(handle_, nullptr, FALSE);
  if (target) SetFocus(target);
}

void Form::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || lParam == 0) return;  // a control's click, not a menu's
  const int index = LOWORD(wParam) - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(controls_.size())) return;
  controls_[static_cast<std::size_t>(index)]->OnClicked();
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus && IsChild(handle_, focus)) lastFocus_ = focus;
      } else {
        RestoreFocus();
      }
      return 0;
    case WM_SYSCOMMAND:
      // The program minimises as a whole, to its task-bar entry.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && this == application_.MainForm()) {
        application_.Minimise();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      // Another program may show the main form before the player has
      // restored a minimised start: its show handler must still run first.
      if ((reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW) &&
          this == application_.MainForm()) {
        application_.MainFormShowing();
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace ui
