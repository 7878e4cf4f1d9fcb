/*
 * Centres a window by its outer size without resizing or activating it: 400 pixels on 1920 start
 * at 760.
 */
#include "screen.h"

namespace ui {

void CentreOnScreen(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  SetWindowPos(window, nullptr, CentredOffset(ScreenWidth(), outer.right - outer.left),
               CentredOffset(ScreenHeight(), outer.bottom - outer.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ui
