// The image control: keeps a bitmap of its own size and shows it unscaled at
// its top-left corner. Drawing goes through its canvas; the bitmap is made on
// the canvas's first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "forms.h"

namespace ui {

enum class TBrushStyle { bsSolid, bsClear };

class TBrush {
 public:
  TColor Color() const { return color_; }
  // Setting a colour makes the brush solid again.
  void SetColor(TColor color) {
    color_ = color;
    style_ = TBrushStyle::bsSolid;
  }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style) { style_ = style; }

 private:
  TColor color_ = 0xFFFFFF;
  TBrushStyle style_ = TBrushStyle::bsSolid;
};

// The canvas font: Japanese-capable by default, so that Shift_JIS texts render.
struct TFont {
  std::wstring name = L"ＭＳ Ｐゴシック";
  BYTE charset = SHIFTJIS_CHARSET;
  int height = -12;  // positive: cell height in pixels, internal leading included
  TColor color = 0;
};

class TCanvas {
 public:
  // Draws into `dc`; `control` is repainted after every drawing call.
  TCanvas(HDC dc, HWND control) : dc_(dc), control_(control) {}

  TBrush Brush;
  TFont Font;

  // Fills left/top inclusive, right/bottom exclusive, with the brush.
  void FillRect(const RECT& rect);
  // Draws one line of text with its first cell's top-left at (x, y); with a
  // clear brush the background shows between the glyphs.
  void TextOut(int x, int y, std::wstring_view text);

 private:
  HDC dc_;
  HWND control_;
};

class TImage final : public TControl {
 public:
  TImage(TForm& form, const ControlDescription& description, int id);

  TCanvas& Canvas();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  UniqueBitmap bitmap_;
  UniqueMemoryDc dc_;
  std::optional<TCanvas> canvas_;
};

}  // namespace ui
