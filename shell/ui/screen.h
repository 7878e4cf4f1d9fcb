// The primary display, and centring a window on it.
#pragma once

#include <windows.h>

namespace ui {

// Where a window of `windowSize` starts to be centred on `screenSize`; the
// halving truncates toward zero and nothing is clamped, so a window larger
// than the screen gets a negative position.
constexpr int CentredOffset(int screenSize, int windowSize) {
  return (screenSize - windowSize) / 2;
}

// Moves a window, by its outer size, to the centre of the whole primary
// display (not the work area the task bar leaves).
inline void CentreOnScreen(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  SetWindowPos(window, nullptr,
               CentredOffset(GetSystemMetrics(SM_CXSCREEN), outer.right - outer.left),
               CentredOffset(GetSystemMetrics(SM_CYSCREEN), outer.bottom - outer.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ui
