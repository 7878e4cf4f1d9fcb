// A small form layer over plain Win32: a form is a top-level window built
// from a description (properties, controls, event handlers) kept as data.
//
// - A form's creation handler runs once construction is complete, with every
//   described property in effect; its show handler runs before the window
//   first becomes visible.
// - Handlers run under a guard: an exception leaving one is shown in the
//   error box and the program goes on.
// - ShowModal runs a nested message loop until the form's modal result is set.
#pragma once

#include <windows.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "gdi.h"

namespace ui {

using TColor = COLORREF;  // red in bits 0-7, green 8-15, blue 16-23
inline constexpr TColor clWhite = 0xFFFFFF;

enum TModalResult : int { mrNone = 0, mrCancel = 2 };
enum class TBorderStyle { bsSizeable, bsDialog };

class TForm;
using EventHandler = void (*)(TForm&);

// Binds a form method as an event handler: Handler<TForm1, &TForm1::Button1Click>.
template <class Form, void (Form::*Method)()>
void Handler(TForm& form) {
  (static_cast<Form&>(form).*Method)();
}

enum class ControlKind { Button, Label, Image };
inline constexpr int kNotInTabOrder = -1;

struct ControlDescription {
  ControlKind kind;
  const wchar_t* name;
  int left, top, width, height;  // client-area pixels
  const wchar_t* caption;
  int tabOrder;
  EventHandler onClick;
};

struct FormDescription {
  const wchar_t* className;
  const wchar_t* caption;
  TBorderStyle borderStyle;
  int left, top;      // designed position
  int width, height;  // outer size, or client size when sizeIsClientArea
  bool sizeIsClientArea;
  FontDescription font;
  std::span<const ControlDescription> controls;
  EventHandler onCreate;
  EventHandler onShow;
};

// The primary display.
struct TScreen {
  int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
};
inline constexpr TScreen Screen;

// Where a window of `windowSize` starts to be centred on `screenSize`; the
// halving truncates toward zero and nothing is clamped.
constexpr int CentredOffset(int screenSize, int windowSize) {
  return (screenSize - windowSize) / 2;
}

class TControl {
 public:
  TControl(TForm& form, const ControlDescription& description, int id);
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  HWND Handle() const { return handle_; }
  std::wstring_view Name() const { return description_.name; }
  const ControlDescription& Description() const { return description_; }
  bool Enabled() const { return IsWindowEnabled(handle_) != FALSE; }
  void SetEnabled(bool enabled) { EnableWindow(handle_, enabled); }

 protected:
  TControl(TForm& form, const ControlDescription& description, int id, const wchar_t* windowClass,
           DWORD style);
  static HFONT FormFont(const TForm& form);

 private:
  const ControlDescription& description_;
  HWND handle_;  // a child window: destroyed with its form
};

class TButton final : public TControl {
 public:
  TButton(TForm& form, const ControlDescription& description, int id);
};

class TLabel final : public TControl {
 public:
  TLabel(TForm& form, const ControlDescription& description, int id);
};

class TForm {
 public:
  explicit TForm(const FormDescription& description);
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return handle_; }
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);

  // First show: runs the show handler, then shows the window with the given
  // command, unless the handler ended the program. A minimised start defers
  // the show handler until the user first restores the window.
  void Show(int showCommand = SW_SHOWNORMAL);
  // Shows the form modally; returns its modal result once it has been closed.
  int ShowModal();
  // Modal: sets the modal result to mrCancel. Main form: ends the program.
  // Otherwise: hides the form.
  void Close();

  // Runs the creation handler (called once, by the application object).
  void DoCreate();

 protected:
  // The control of this form with the given name, as its kind.
  template <class Control>
  Control& Component(std::wstring_view name) {
    return dynamic_cast<Control&>(FindComponent(name));
  }

 private:
  friend class TControl;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  TControl& FindComponent(std::wstring_view name) const;
  void RunHandler(EventHandler handler);
  void RunShowHandler();
  void OnCommand(WPARAM wParam);
  void RestoreFocus();
  HWND FirstTabStop() const;

  const FormDescription& description_;
  UniqueFont font_;
  HWND handle_ = nullptr;
  std::vector<std::unique_ptr<TControl>> controls_;
  int modalResult_ = mrNone;
  bool modal_ = false;
  bool shown_ = false;
  bool showHandlerPending_ = false;
  HWND lastFocus_ = nullptr;
};

}  // namespace ui
