// The child controls a form is built from: push buttons and labels (the
// image control is in image.h). A control is a member of its form's class and
// is created, in declaration order, after the form's window; that order is
// also the keyboard's tab order.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

class Form;

// A control's place in its form's client area, in pixels.
struct Bounds {
  int left, top, width, height;
};

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  HWND Handle() const { return handle_; }
  const Bounds& DesignedBounds() const { return bounds_; }
  bool Enabled() const { return IsWindowEnabled(handle_) != FALSE; }
  void SetEnabled(bool enabled) { EnableWindow(handle_, enabled); }

 protected:
  Control(Form& form, Bounds bounds, const wchar_t* windowClass, const wchar_t* text, DWORD style);

 private:
  friend class Form;
  // A press of a button (BN_CLICKED); only buttons react.
  virtual void OnClicked() {}

  Bounds bounds_;
  HWND handle_;
};

class Button final : public Control {
 public:
  Button(Form& form, Bounds bounds, const wchar_t* caption, std::function<void()> onClick);

 private:
  void OnClicked() override;

  Form& form_;
  std::function<void()> onClick_;
};

// Sizes itself to its text in the form's font, as a designer's label does,
// so that no font leaves its text cut off.
class Label final : public Control {
 public:
  Label(Form& form, Bounds bounds, const wchar_t* caption);
};

}  // namespace ui
