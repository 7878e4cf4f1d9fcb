// The primary display, and centring a window on it.
#pragma once

#include <windows.h>

namespace ui {

// The whole primary display in pixels (not the work area the task bar leaves).
inline int ScreenWidth() {
  return GetSystemMetrics(SM_CXSCREEN);
}
inline int ScreenHeight() {
  return GetSystemMetrics(SM_CYSCREEN);
}

// Where a window of `windowSize` starts to be centred on `screenSize`; the
// halving truncates toward zero and nothing is clamped, so a window larger
// than the screen gets a negative position.
constexpr int CentredOffset(int screenSize, int windowSize) {
  return (screenSize - windowSize) / 2;
}

// Moves a window (by its outer size) to the centre of the primary display.
void CentreOnScreen(HWND window);

}  // namespace ui
