// A form: a top-level window built from a description (its properties kept
// as data), with its controls as members of the derived class.
//
// - The creation handler (OnCreate) runs once construction is complete, with
//   every described property in effect and every control made.
// - The show handler (OnShow) runs before the window first becomes visible.
// - Handlers run under a guard: an exception leaving one is shown in the
//   error box and the program goes on.
#pragma once

#include <windows.h>

#include <vector>

#include "gdi.h"

namespace ui {

class Application;
class Control;

enum class BorderStyle {
  Sizeable,  // a normal window: sizeable, system menu, minimise and maximise boxes
  Dialog,    // a dialog frame: not sizeable, no icon, only the close box
};

struct FormDescription {
  const wchar_t* className;
  const wchar_t* caption;
  BorderStyle borderStyle;
  int left, top;      // designed position
  int width, height;  // outer size, or client size when sizeIsClientArea
  bool sizeIsClientArea;
  FontDescription font;
};

inline constexpr int mrNone = 0;
inline constexpr int mrCancel = 2;

class Form {
 public:
  Form(Application& application, const FormDescription& description);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return handle_; }
  // The form's font, which its controls use too.
  HFONT Font() const { return font_.Get(); }

  // Shows the form modally: every other window of the program is disabled
  // until the form is closed. Returns its modal result.
  int ShowModal();
  // Modal: sets the modal result to mrCancel, which ends ShowModal. The main
  // form: ends the program. Any other form: hides it.
  void Close();

  // Runs `handler`; an exception leaving it is shown in the error box.
  template <class Handler>
  void RunGuarded(Handler&& handler) noexcept;

 protected:
  virtual void OnCreate() {}
  virtual void OnShow() {}

  Application& App() const { return application_; }

 private:
  friend class Application;
  friend class Control;

  void RunCreateHandler() noexcept {
    RunGuarded([this] { OnCreate(); });
  }
  void RunShowHandler() noexcept {
    RunGuarded([this] { OnShow(); });
  }
  // Shows the exception being handled in the error box.
  void HandleException() noexcept;

  // A new control of this form: returns the control's id.
  int AddControl(Control& control);

  template <class Owner>
  friend LRESULT CALLBACK OwnedWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void RestoreFocus();

  Application& application_;
  UniqueFont font_;
  HWND handle_ = nullptr;
  std::vector<Control*> controls_;  // members of the derived form, in creation order
  int modalResult_ = mrNone;
  bool modal_ = false;
  HWND lastFocus_ = nullptr;
};

template <class Handler>
void Form::RunGuarded(Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleException();
  }
}

}  // namespace ui
