// The image control: keeps a bitmap of its own size and shows it unscaled at
// its top-left corner. Drawing goes through its canvas; the bitmap is made on
// the canvas's first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controls.h"
#include "gdi.h"

namespace ui {

using Color = COLORREF;  // red in bits 0-7, green 8-15, blue 16-23
inline constexpr Color clWhite = 0xFFFFFF;

enum class BrushStyle { Solid, Clear };

class Brush {
 public:
  Color GetColor() const { return color_; }
  // Setting a colour makes the brush solid again.
  void SetColor(Color color) {
    color_ = color;
    style_ = BrushStyle::Solid;
  }
  BrushStyle Style() const { return style_; }
  void SetStyle(BrushStyle style) { style_ = style; }

 private:
  Color color_ = 0xFFFFFF;
  BrushStyle style_ = BrushStyle::Solid;
};

// The canvas font: Japanese-capable by default, so that Japanese texts render.
struct CanvasFont {
  std::wstring name = L"ＭＳ Ｐゴシック";
  BYTE charset = SHIFTJIS_CHARSET;
  int height = -12;  // positive: cell height in pixels, internal leading included
  Color color = 0;
};

class Canvas {
 public:
  // Draws into `dc`; `control` is repainted after every drawing call.
  Canvas(HDC dc, HWND control) : dc_(dc), control_(control) {}

  Brush brush;
  CanvasFont font;

  // Fills left/top inclusive, right/bottom exclusive, with the brush.
  void FillRect(const RECT& rect);
  // Draws one line of text with its first cell's top-left at (x, y); with a
  // clear brush the background shows between the glyphs.
  void TextOut(int x, int y, std::wstring_view text);

 private:
  HDC dc_;
  HWND control_;
};

class Image final : public Control {
 public:
  Image(Form& form, Bounds bounds);

  int Width() const { return DesignedBounds().width; }
  int Height() const { return DesignedBounds().height; }
  // Raises std::bad_alloc when the bitmap cannot be made (no GDI resources).
  Canvas& GetCanvas();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;
  std::optional<Canvas> canvas_;
};

}  // namespace ui
