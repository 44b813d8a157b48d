/*
 * Looks up glyph measures and font file names in constant tables, with the MathFont value as the
 * table index. An index beyond the last table, as Fallback has, makes the lookup fail and the file
 * name empty.
 */
#include <algorithm>

#include "math/font_metrics_data.h"
#include "math/math_fonts.h"

namespace ks {

bool FindGlyph(MathFont font, char32_t codepoint, GlyphMetrics& out) {
  const auto index = static_cast<std::size_t>(font);
  if (index >= math_data::kFontTableCount) return false;
  const math_data::FontTable& table = math_data::kFontTables[index];
  const math_data::GlyphRow* end = table.rows + table.count;
  // The binary search relies on the rows being sorted; a miss leaves `out` untouched.
  const math_data::GlyphRow* row = std::lower_bound(
      table.rows, end, codepoint, [](const math_data::GlyphRow& r, char32_t cp) { return r.codepoint < cp; });
  if (row == end || row->codepoint != codepoint) return false;
  out.advance = row->advance / 1000.0;
  out.height = row->height / 1000.0;
  out.depth = row->depth / 1000.0;
  out.italic = row->italic / 1000.0;
  out.left = row->left / 1000.0;
  return true;
}

const char* MathFontFileName(MathFont font) {
  const auto index = static_cast<std::size_t>(font);
  return index < math_data::kFontTableCount ? math_data::kFontTables[index].fileName : "";
}

}  // namespace ks
