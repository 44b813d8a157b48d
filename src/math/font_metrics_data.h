#pragma once

#include <cstddef>
#include <cstdint>

namespace ks::math_data {

// One glyph of a formula font, in thousandths of an em; rows are sorted by code point.
struct GlyphRow {
  std::uint32_t codepoint;
  std::int16_t advance;
  std::int16_t height;
  std::int16_t depth;
  std::int16_t italic;
  std::int16_t left;
};

struct FontTable {
  const char* fileName;
  const GlyphRow* rows;
  std::size_t count;
};

// One table per MathFont before Fallback, in the enumeration's order.
constexpr std::size_t kFontTableCount = 11;
extern const FontTable kFontTables[kFontTableCount];

}  // namespace ks::math_data
