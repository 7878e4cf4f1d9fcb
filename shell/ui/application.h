// The application object and the forms it owns.
//
// The application window is the program's one task-bar entry: a window of
// no size, captioned with the application title, that owns every form. So
// the forms get no entries of their own, and the program minimises and
// restores as a whole through that entry.
//
// A form is a top-level window with its push buttons, labels and progress
// bars, built hidden with its properties in effect. Its show handler runs
// before it becomes visible. Handlers run under a guard: an exception leaving
// one is shown in the error box and the program goes on. While a form
// prevents closing, neither the player nor a shutdown closes it. A form is a
// window of the dialog manager, and the keyboard works as in any Windows
// dialog: Tab moves between the buttons, Space and Enter press the focused
// one, which shows the default-button frame while it has the focus; Escape
// does nothing, as no form has a cancel button.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dpi.h"
#include "gdi.h"
#include "window.h"

namespace ui {

class Form;

class Application {
 public:
  // Makes the application window, of class `className`, captioned with the
  // application title. Raises WindowError when the system refuses.
  explicit Application(const wchar_t* className);
  ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Shows `mainForm` with the start-up show command (normal, maximised, or
  // minimised until the player first restores the program), then dispatches
  // messages until the main form is closed.
  void Run(Form& mainForm, int showCommand);
  // Shows the exception being handled in the error box. Call inside a catch.
  void HandleException() noexcept { ShowException(Handle()); }
  // The window of the program's task-bar entry, which owns every form.
  HWND Handle() const { return window_.Get(); }

  // Shows the exception being handled in the error box, owned by `owner`
  // (null: by no window). Call inside a catch.
  static void ShowException(HWND owner) noexcept;

 private:
  friend class Form;
  template <class Owner>
  friend LRESULT CALLBACK OwnedWindowProc(HWND, UINT, WPARAM, LPARAM);

  static LRESULT DefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // One message through its form's keyboard handling, then to its window.
  void Dispatch(MSG& message);
  void Terminate();
  void Minimise();
  void Restore(int mainFormShowCommand);
  void ShowMainForm(int showCommand);
  // The main form is about to become visible, by whatever route: its show
  // handler runs first if it has not run yet.
  void MainFormShowing();
  // A shutdown or log-off may go ahead: no form refuses to be closed.
  bool SessionMayEnd() const;

  OwnedWindow window_;
  std::vector<Form*> forms_;
  Form* mainForm_ = nullptr;
  bool terminated_ = false;
  bool minimised_ = false;
  bool mainFormShowPending_ = false;  // its show handler has not run yet
  std::vector<HWND> hiddenByMinimise_;
};

enum class BorderStyle {
  Sizeable,  // a normal window: sizeable, system menu, minimise and maximise boxes
  Dialog,    // a dialog frame: not sizeable, no icon, only the close box
};

// A form as designed, at 96 DPI. At another DPI its client area, its
// controls and its font are scaled; its frame is the system's at that DPI.
struct FormDescription {
  const wchar_t* className;
  const wchar_t* caption;
  BorderStyle borderStyle;
  // The outer size, frame included, or the client size when
  // sizeIsClientArea; the outer size stands for the client area that the
  // system's frame at 96 DPI leaves.
  int width, height;
  bool sizeIsClientArea;
  // The font of the form's controls: a typeface in the Shift_JIS character
  // set and its height (negative: the character height).
  const wchar_t* fontName;
  int fontHeight;
};

// A control's place in its form's client area, in pixels at 96 DPI.
struct Bounds {
  int left, top, width, height;
};

// A form is laid out for the DPI of the monitor it is on, and again when it
// is moved to a monitor of another scale.
class Form {
 public:
  // Builds the form hidden, owned by the application window.
  Form(Application& application, const FormDescription& description);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return window_.Get(); }

  // Shows the form modally: every other window of the program is disabled
  // until the form is closed.
  void ShowModal();
  // Modal: ends ShowModal. The main form: ends the program. Any other
  // form: hides it. Nothing while closing is prevented.
  void Close();

  // Runs `handler`; an exception leaving it is shown in the error box.
  template <class Handler>
  void RunGuarded(Handler&& handler) noexcept;
  // Shows the exception being handled in the error box. Call inside a catch.
  void HandleException() noexcept { application_.HandleException(); }

 protected:
  // A push button, next in the tab order; a press (click, Space, or Enter
  // while it has the focus) runs `onPress` unless the button is disabled.
  HWND AddButton(Bounds bounds, const wchar_t* caption, std::function<void()> onPress);
  // A label at (left, top), sized to its text in the form's font, as a
  // designer's label is, so that no font leaves its text cut off.
  void AddLabel(int left, int top, const wchar_t* caption);
  // A standard progress bar from 0 to `range`, at 0, hidden until shown.
  HWND AddProgressBar(Bounds bounds, int range);

  // Until AllowClosing, nothing closes the form: Close() does nothing,
  // however it is asked for (close box, Alt+F4, system menu, and for the
  // main form the task-bar entry's menu), those menus show their close
  // greyed, and a shutdown or log-off is refused, where the system shows
  // reasons with `reason`.
  void PreventClosing(const wchar_t* reason);
  void AllowClosing();

  // A length designed at 96 DPI, at the form's DPI.
  int Scaled(int designed) const { return ui::Scaled(designed, dpi_); }

  virtual void OnShow() {}
  // The form has been laid out anew for another DPI: what it draws itself is
  // to be drawn again.
  virtual void OnDpiChanged() {}
  // A message of the program's own (WM_APP and above) sent or posted to the
  // form; it runs under the guard.
  virtual void OnAppMessage(UINT /*message*/, WPARAM, LPARAM) {}
  Application& App() const { return application_; }

 private:
  friend class Application;
  friend class Image;
  template <class Owner>
  friend LRESULT CALLBACK OwnedWindowProc(HWND, UINT, WPARAM, LPARAM);

  struct Control {
    HWND window;
    Bounds designed;
    bool sizedToText;  // a label: at its designed left and top, as large as its text
  };
  struct Button {
    HWND window;
    std::function<void()> onPress;
  };

  // The dialog manager's default processing: the focus given to the first
  // button at activation and restored after, the default-button frame
  // following the focus (with the keyboard handling of Dispatch).
  static LRESULT DefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProcW(window, message, wParam, lParam);
  }
  // A child window, placed for the form's DPI now and whenever it changes.
  HWND AddControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, Bounds designed,
                  bool sizedToText = false, int id = 0, void* creationParameter = nullptr);
  void Place(const Control& control) const;
  // Moved to a monitor of another scale: the place the system suggests, and
  // everything laid out again for the new DPI.
  void ChangeDpi(int dpi, const RECT& suggested);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void EnableCloseCommands(bool enabled);
  bool IsMainForm() const { return this == application_.mainForm_; }
  void RunShowHandler() noexcept {
    RunGuarded([this] { OnShow(); });
  }

  Application& application_;
  const wchar_t* fontName_;
  int fontHeight_;
  int dpi_ = kDesignDpi;
  UniqueFont font_;
  OwnedWindow window_;
  std::vector<Control> controls_;
  std::vector<Button> buttons_;  // in tab order
  bool modal_ = false;
  bool modalEnded_ = false;
  bool closingPrevented_ = false;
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
