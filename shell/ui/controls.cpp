#include "controls.h"

#include <string_view>

#include "form.h"
#include "gdi.h"
#include "window_error.h"

namespace ui {

Control::Control(Form& form, Bounds bounds, const wchar_t* windowClass, const wchar_t* text,
                 DWORD style)
    : bounds_(bounds),
      handle_(CreateWindowExW(0, windowClass, text ? text : L"", WS_CHILD | WS_VISIBLE | style,
                              bounds.left, bounds.top, bounds.width, bounds.height, form.Handle(),
                              nullptr, GetModuleHandleW(nullptr), nullptr)) {
  if (!handle_) throw WindowError();
  SetWindowLongPtrW(handle_, GWLP_ID, form.AddControl(*this));
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
}

Control::~Control() {
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

Button::Button(Form& form, Bounds bounds, const wchar_t* caption, std::function<void()> onClick)
    : Control(form, bounds, L"BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP),
      form_(form),
      onClick_(std::move(onClick)) {}

void Button::OnClicked() {
  // A disabled button reacts to nothing, not even a click already queued.
  if (Enabled()) form_.RunGuarded(onClick_);
}

Label::Label(Form& form, Bounds bounds, const wchar_t* caption)
    : Control(form, bounds, L"STATIC", caption, SS_LEFT | SS_NOPREFIX) {
  const HDC screen = GetDC(nullptr);
  SIZE extent{};
  {
    const SelectedObject selected(screen, form.Font());
    const std::wstring_view text = caption;
    GetTextExtentPoint32W(screen, text.data(), static_cast<int>(text.size()), &extent);
  }
  ReleaseDC(nullptr, screen);
  SetWindowPos(Handle(), nullptr, 0, 0, extent.cx, extent.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ui
