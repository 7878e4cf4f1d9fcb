/*
 * Turns form descriptions into live Win32 windows, routes their messages to the described handlers
 * and shows them modeless or modal. A form's constructor registers its window class, creates the
 * window, then its child controls, and last arranges the tab stops; DoCreate and Show run handlers
 * and come later. Messages enter at WindowProc, which finds the form through the window's user
 * data and passes them to HandleMessage, from where clicks, closing and activation go on to their
 * own methods. Descriptions are held by reference, so they must outlive the forms and controls
 * built from them.
 */
#include "forms.h"

#include <algorithm>
#include <stdexcept>

#include "application.h"
#include "image.h"

namespace ui {

namespace {

constexpr int kFirstControlId = 100;

DWORD FormStyle(TBorderStyle border) {
  return border == TBorderStyle::bsDialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
                                          : WS_OVERLAPPEDWINDOW;
}

DWORD FormExStyle(TBorderStyle border) {
  // The dialog frame has no icon in its caption bar.
  return WS_EX_CONTROLPARENT | (border == TBorderStyle::bsDialog ? WS_EX_DLGMODALFRAME : 0);
}

void RegisterFormClass(const wchar_t* className, TBorderStyle border, WNDPROC windowProc) {
  WNDCLASSEXW windowClass{sizeof windowClass};
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // A second form with the same class name reuses the class already registered; registering the
  // name again would fail and throw below.
  if (GetClassInfoExW(instance, className, &windowClass)) return;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  // A dialog frame shows no icon; other forms show the program's.
  if (border != TBorderStyle::bsDialog) windowClass.hIcon = LoadIconW(instance, L"MAINICON");
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className;
  if (!RegisterClassExW(&windowClass)) throw std::runtime_error("window class not registered");
}

SIZE OuterSize(const FormDescription& description) {
  if (!description.sizeIsClientArea) return {description.width, description.height};
  // The rectangle grows outwards from the client area, so left and top turn negative and the size
  // has to be taken as a difference. If a frame added 8 pixels at the sides and bottom and 31 at
  // the top, 300 by 200 would become {-8, -31, 308, 208}, which is 316 by 239. The styles must
  // match those the window is created with.
  RECT rect{0, 0, description.width, description.height};
  AdjustWindowRectEx(&rect, FormStyle(description.borderStyle), FALSE,
                     FormExStyle(description.borderStyle));
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::unique_ptr<TControl> MakeControl(TForm& form, const ControlDescription& description, int id) {
  switch (description.kind) {
    case ControlKind::Button:
      return std::make_unique<TButton>(form, description, id);
    case ControlKind::Label:
      return std::make_unique<TLabel>(form, description, id);
    case ControlKind::Image:
      return std::make_unique<TImage>(form, description, id);
  }
  throw std::logic_error("unknown control kind");
}

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list) {
  // Windows that are already disabled stay off the list, so ShowModal does not enable them when it
  // ends.
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

}  // namespace

// ---- controls ----

TControl::TControl(TForm& form, const ControlDescription& description, int id,
                   const wchar_t* windowClass, DWORD style)
    : description_(description),
      handle_(CreateWindowExW(0, windowClass, description.caption ? description.caption : L"",
                              WS_CHILD | WS_VISIBLE | style, description.left, description.top,
                              description.width, description.height, form.Handle(),
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), this)) {
  if (!handle_) throw std::runtime_error("control not created");
  // A child window does not take over its parent's font; without this message it would draw in the
  // system font. The font stays the form's, and the control only borrows it.
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont(form)), FALSE);
}

HFONT TControl::FormFont(const TForm& form) {
  return form.font_.Get();
}

// The dialog manager stops only at controls with WS_TABSTOP, so a button outside the tab order can
// be clicked but not reached with Tab.
TButton::TButton(TForm& form, const ControlDescription& description, int id)
    : TControl(form, description, id, L"BUTTON",
               BS_PUSHBUTTON | (description.tabOrder != kNotInTabOrder ? WS_TABSTOP : 0)) {}

TLabel::TLabel(TForm& form, const ControlDescription& description, int id)
    : TControl(form, description, id, L"STATIC", SS_LEFT | SS_NOPREFIX) {
  // A label sizes itself to its text in the form's font, as a designer's
  // label would, so that no font leaves its text cut off.
  const HDC screen = GetDC(nullptr);
  SIZE extent{};
  {
    // The inner scope ends before ReleaseDC, so the DC gets its previous font back while it is
    // still held.
    const SelectedObject selected(screen, FormFont(form));
    const std::wstring_view text = description.caption;
    GetTextExtentPoint32W(screen, text.data(), static_cast<int>(text.size()), &extent);
  }
  ReleaseDC(nullptr, screen);
  // Only the described position survives; the measured extent replaces the described width and
  // height.
  SetWindowPos(Handle(), nullptr, 0, 0, extent.cx, extent.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- forms ----

TForm::TForm(const FormDescription& description)
    : description_(description), font_(CreateFontFrom(description.font)) {
  RegisterFormClass(description.className, description.borderStyle, &TForm::WindowProc);
  const SIZE size = OuterSize(description);
  handle_ = CreateWindowExW(FormExStyle(description.borderStyle), description.className,
                            description.caption, FormStyle(description.borderStyle),
                            description.left, description.top, size.cx, size.cy, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (!handle_) throw std::runtime_error("window not created");
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);

  int id = kFirstControlId;
  for (const ControlDescription& control : description.controls) {
    controls_.push_back(MakeControl(*this, control, id++));
  }
  // The dialog manager moves the focus in window order: put the tab stops in tab order.
  std::vector<const TControl*> tabStops;
  for (const auto& control : controls_) {
    if (control->Description().tabOrder != kNotInTabOrder) tabStops.push_back(control.get());
  }
  // Each window is sent to the bottom in turn, so the last one sent ends up lowest. Tab orders 2,
  // 0, 1 are sorted to 0, 1, 2 and then lie in that order from top to bottom. Equal orders keep
  // their order in the description.
  std::stable_sort(tabStops.begin(), tabStops.end(), [](const TControl* a, const TControl* b) {
    return a->Description().tabOrder < b->Description().tabOrder;
  });
  for (const TControl* control : tabStops) {
    SetWindowPos(control->Handle(), HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

TForm::~TForm() {
  if (handle_) {
    // DestroyWindow sends messages to WindowProc before it returns. With the pointer cleared they
    // get default handling instead of reaching a form whose derived part is already gone. The
    // child controls' windows go with this one, and the font is freed only afterwards, with the
    // members.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

int TForm::Left() const {
  RECT rect;
  GetWindowRect(handle_, &rect);
  return rect.left;
}

int TForm::Top() const {
  RECT rect;
  GetWindowRect(handle_, &rect);
  return rect.top;
}

int TForm::Width() const {
  RECT rect;
  GetWindowRect(handle_, &rect);
  return rect.right - rect.left;
}

int TForm::Height() const {
  RECT rect;
  GetWindowRect(handle_, &rect);
  return rect.bottom - rect.top;
}

void TForm::SetLeft(int left) {
  SetWindowPos(handle_, nullptr, left, Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetTop(int top) {
  SetWindowPos(handle_, nullptr, Left(), top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TControl& TForm::FindComponent(std::wstring_view name) const {
  for (const auto& control : controls_) {
    if (control->Name() == name) return *control;
  }
  throw std::logic_error("no such component");
}

// A null handler counts as nothing to do. Since an exception ends here, callers carry on as after
// a normal return: a form whose show handler throws is still shown.
void TForm::RunHandler(EventHandler handler) {
  if (!handler) return;
  try {
    handler(*this);
  } catch (...) {
    Application.HandleException();
  }
}

// This is separate from the constructor because a handler may cast the form to its derived class,
// which is complete only after the derived constructor has run.
void TForm::DoCreate() {
  RunHandler(description_.onCreate);
}

void TForm::RunShowHandler() {
  // Set before the handler runs, so that a handler which itself calls Show does not start the
  // handler again.
  shown_ = true;
  RunHandler(description_.onShow);
}

void TForm::Show(int showCommand) {
  if (!shown_) {
    if (showCommand == SW_SHOWMINNOACTIVE) {
      // Minimised start: the form is first really shown when restored.
      showHandlerPending_ = true;
      // The handler has not run yet, but from here on showHandlerPending_ stands for it, and the
      // restore command in HandleMessage runs it.
      shown_ = true;
      ShowWindow(handle_, SW_SHOWMINNOACTIVE);
      return;
    }
    RunShowHandler();
    // The show handler closed the program: the window never appears.
    if (this == Application.MainForm() && Application.Terminated()) return;
  }
  ShowWindow(handle_, showCommand);
  UpdateWindow(handle_);
  if (showCommand != SW_SHOWNOACTIVATE && showCommand != SW_SHOWNA) SetForegroundWindow(handle_);
}

int TForm::ShowModal() {
  // Every other window of the program is disabled while the form is up.
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), &CollectEnabledWindow,
                    reinterpret_cast<LPARAM>(&disabled));
  for (HWND window : disabled)
    EnableWindow(window, FALSE);

  // The flag and the cleared result must be in place before Show, because the show handler may
  // call Close. That then stores mrCancel, and the loop below ends without waiting for a message.
  modal_ = true;
  modalResult_ = mrNone;
  shown_ = false;  // every modal show runs the show handler
  Show(SW_SHOWNORMAL);
  MSG message;
  while (modalResult_ == mrNone) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the main loop
      modalResult_ = mrCancel;
      break;
    }
    Application.Dispatch(message);
  }

  // The other windows are enabled before this one is hidden: the system passes over disabled
  // windows when it looks for the next one to activate, and could otherwise bring another program
  // to the front.
  for (HWND window : disabled)
    EnableWindow(window, TRUE);
  ShowWindow(handle_, SW_HIDE);
  modal_ = false;
  return modalResult_;
}

// The modal test comes first, so closing a modal form never ends the program from here. Setting
// the result does not leave ShowModal at once; its loop sees the value after the current message
// has been dispatched.
void TForm::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
  } else if (this == Application.MainForm()) {
    Application.Terminate();
  } else {
    ShowWindow(handle_, SW_HIDE);
  }
}

HWND TForm::FirstTabStop() const {
  HWND first = nullptr;
  int lowest = 0;
  for (const auto& control : controls_) {
    const int order = control->Description().tabOrder;
    if (order == kNotInTabOrder || !control->Enabled()) continue;
    // The strict comparison keeps the earlier control on a tie: with orders 3, 1, 1 the second
    // control wins. The test on `first` lets the first candidate in whatever its order, so the
    // initial 0 in `lowest` is never compared.
    if (!first || order < lowest) {
      first = control->Handle();
      lowest = order;
    }
  }
  return first;
}

void TForm::RestoreFocus() {
  // The remembered control may have been disabled while the form was inactive; the focus then goes
  // to the lowest enabled tab stop, or stays where it is if there is none.
  HWND target = lastFocus_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : FirstTabStop();
  if (target) SetFocus(target);
}

void TForm::OnCommand(WPARAM wParam) {
  if (HIWORD(wParam) != BN_CLICKED) return;
  for (const auto& control : controls_) {
    // Ids run upwards from kFirstControlId in description order, so the third control has id 102.
    if (GetDlgCtrlID(control->Handle()) != LOWORD(wParam)) continue;
    // A disabled button reacts to nothing, not even a click already queued.
    if (control->Enabled()) RunHandler(control->Description().onClick);
    return;
  }
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (lParam != 0) OnCommand(wParam);  // from a control, not a menu or accelerator
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // The focus is remembered only if it lies inside this form, so that RestoreFocus can put
        // it back. Returning 0 for both cases keeps the default procedure from setting the focus
        // to the form window itself.
        if (HWND focus = GetFocus(); focus && IsChild(handle_, focus)) lastFocus_ = focus;
      } else {
        RestoreFocus();
      }
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command internally, so they are masked off before
      // comparing. The flag is cleared first so the handler runs once, and it runs before the
      // default procedure below restores the window.
      if ((wParam & 0xFFF0) == SC_RESTORE && showHandlerPending_) {
        showHandlerPending_ = false;
        RunShowHandler();
        if (this == Application.MainForm() && Application.Terminated()) return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE has stored the pointer, and others while
  // CreateWindowExW has yet to return and handle_ is still null. Both get default handling, since
  // HandleMessage relies on handle_.
  if (!form || !form->handle_) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may cross the system's code that called this procedure.
  try {
    return form->HandleMessage(message, wParam, lParam);
  } catch (...) {
    Application.HandleException();
    return 0;
  }
}

}  // namespace ui
