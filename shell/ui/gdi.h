// Owners for GDI objects and device contexts, and fonts for Japanese text.
#pragma once

#include <windows.h>

#include "unique_handle.h"

namespace ui {

template <typename Object>
void DeleteGdiObject(Object object) {
  ::DeleteObject(object);
}
inline void DeleteMemoryDc(HDC dc) {
  ::DeleteDC(dc);
}

using UniqueFont = updater::win::UniqueHandle<HFONT, DeleteGdiObject<HFONT>>;
using UniqueBitmap = updater::win::UniqueHandle<HBITMAP, DeleteGdiObject<HBITMAP>>;
using UniqueMemoryDc = updater::win::UniqueHandle<HDC, DeleteMemoryDc>;

// Selects an object into a DC for the lifetime of this guard.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() { SelectObject(dc_, previous_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The typeface `name` in the Shift_JIS character set, at `height` pixels:
// negative, the character height; positive, the height of the character
// cell, internal leading included.
inline UniqueFont CreateShiftJisFont(const wchar_t* name, int height) {
  return UniqueFont(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, name));
}

}  // namespace ui
