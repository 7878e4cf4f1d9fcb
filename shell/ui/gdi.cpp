/*
 * Creates a font from a description through a LOGFONTW, whose remaining fields stay zero and so
 * leave width and style at their defaults.
 */
#include "gdi.h"

namespace ui {

UniqueFont CreateFontFrom(const FontDescription& font) {
  LOGFONTW description{};
  description.lfHeight = font.height;
  description.lfWeight = FW_NORMAL;
  description.lfCharSet = font.charset;
  description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  description.lfQuality = DEFAULT_QUALITY;
  description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // Copies at most 31 characters and always terminates the name.
  lstrcpynW(description.lfFaceName, font.name, LF_FACESIZE);
  return UniqueFont(CreateFontIndirectW(&description));
}

}  // namespace ui
