#pragma once

#include <cstdint>

namespace ks {

// The fonts a formula is set in. All but Fallback are TrueType files of fonts-katex, found
// under the system's font folders when drawing; Fallback stands for the reply's own font,
// used for characters the formula fonts lack (Chinese in \text, for one).
enum class MathFont : std::uint8_t {
  MainRegular,
  MainBold,
  MainItalic,
  MathItalic,
  MathBoldItalic,
  AmsRegular,
  CaligraphicRegular,
  Size1,
  Size2,
  Size3,
  Size4,
  Fallback,
};

// A glyph's measures in em of the font's size.
struct GlyphMetrics {
  double advance = 0;
  double height = 0;  // above the baseline
  double depth = 0;   // below the baseline
  double italic = 0;  // how far the ink reaches past the advance (slanted letters)
  double left = 0;    // where the ink starts, from the origin (negative for combining marks)
};

// The measures of `codepoint` in `font`; false when the font lacks it (Fallback never has
// measures: its glyphs are estimated by the layout).
bool FindGlyph(MathFont font, char32_t codepoint, GlyphMetrics& out);

// The file name of the font, such as "KaTeX_Main-Regular.ttf"; empty for Fallback.
const char* MathFontFileName(MathFont font);

}  // namespace ks
