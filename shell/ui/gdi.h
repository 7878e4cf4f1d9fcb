// Owners for GDI objects and device contexts.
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
using UniqueBrush = updater::win::UniqueHandle<HBRUSH, DeleteGdiObject<HBRUSH>>;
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

struct FontDescription {
  const wchar_t* name;
  int height;  // negative: character height; positive: cell height (pixels)
  BYTE charset;
};

UniqueFont CreateFontFrom(const FontDescription& font);

}  // namespace ui
