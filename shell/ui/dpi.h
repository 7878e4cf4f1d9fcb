// Sizes designed at 96 DPI (a scale of 100 %), shown at the DPI of the
// monitor a window is on: the program scales its forms itself, and the
// system stretches nothing.
#pragma once

#include <windows.h>

#include <span>

#include "gdi.h"

namespace ui {

inline constexpr int kDesignDpi = USER_DEFAULT_SCREEN_DPI;

// A length designed at 96 DPI, at `dpi`: rounded as MulDiv rounds, halves
// away from zero.
inline int Scaled(int designed, int dpi) {
  return MulDiv(designed, dpi, kDesignDpi);
}

// The DPI of the monitor `window` is on, where the system tells it per
// window (Windows 10 version 1607 and later); elsewhere the system's DPI,
// which all windows share there.
int DpiOf(HWND window);

// The outer size of a window with these styles around a client area of
// `client`, in the system's frame at `dpi`. Where the system tells its frame
// only at its own DPI (before Windows 10 version 1607), that frame.
SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi);

// A control of a form's template, placed in the client area in pixels at
// 96 DPI. A label, given no size, is as large as its text in the form's font,
// as a designer's label is, so that no font leaves its text cut off.
struct ControlPlace {
  int id;
  int left, top, width, height;
};

// A form as designed at 96 DPI: its size (the outer size, frame included,
// stands for the client area that the system's frame at 96 DPI leaves), the
// font of its controls (a typeface in the Shift_JIS character set, and its
// height: negative, the character height) and their places.
struct FormDesign {
  SIZE size;
  bool sizeIsOuter;
  const wchar_t* fontName;
  int fontHeight;
  std::span<const ControlPlace> controls;
};

// A form laid out for the DPI of the monitor it is on, and again when it is
// moved to a monitor of another scale: its client area, its controls and
// their font scaled, in the system's frame at that DPI.
class FormLayout {
 public:
  explicit FormLayout(const FormDesign& design) : design_(design) {}

  // At WM_INITDIALOG: the form sized, and its controls placed, for its DPI.
  // The dialog manager's own rescaling (Windows 10 version 1703 and later)
  // is turned off: it would scale the form from dialog units, not as
  // designed. Wine does no such rescaling.
  void Init(HWND form);
  // At WM_DPICHANGED: laid out for `dpi` at the place the system suggests.
  void ChangeDpi(HWND form, int dpi, const RECT& suggested);

  int Scaled(int designed) const { return ui::Scaled(designed, dpi_); }

 private:
  void PlaceControls(HWND form);

  const FormDesign& design_;
  int dpi_ = kDesignDpi;
  UniqueFont font_;
};

}  // namespace ui
