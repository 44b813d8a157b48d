/*
 * Builds the boxes that formulas are made of: glyphs, rules, kerns, text and groups. A child
 * enters its parent through Place, which sets its offset and stretches the parent around it, so a
 * group's extents are up to date after each call.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "math/math_layout_kit.h"

namespace ks::math {

namespace {

// The reply's own font stands in for characters the formula fonts lack; its measures are
// estimated (wide for CJK, otherwise about half an em).
GlyphMetrics FallbackMetrics(char32_t cp) {
  GlyphMetrics m;
  m.advance = cp >= 0x2E80 ? 1.0 : 0.55;
  m.height = 0.75;
  m.depth = 0.2;
  return m;
}

}  // namespace

// As y points down, a child 0.7 high placed at y = -0.5 needs a parent height of 1.2. Extents only
// grow, so the order of the calls affects drawing order but not size.
void Place(MathBox& parent, MathBox child, double x, double y) {
  child.x = x;
  child.y = y;
  parent.height = std::max(parent.height, child.height - y);
  parent.depth = std::max(parent.depth, child.depth + y);
  parent.width = std::max(parent.width, x + child.width);
  parent.children.push_back(std::move(child));
}

MathBox GroupOf(MathBox child) {
  MathBox g;
  Place(g, std::move(child), 0, 0);
  return g;
}

// The rule stands on its baseline with no depth, so the y given to Place is its bottom edge.
MathBox RuleBox(double width, double thickness) {
  MathBox r;
  r.kind = MathBox::Kind::Rule;
  r.width = width;
  r.height = thickness;
  return r;
}

MathBox Shifted(MathBox b, double y) {
  MathBox g;
  Place(g, std::move(b), 0, y);
  return g;
}

MathBox Kern(double width) {
  MathBox k;
  k.width = width;
  return k;
}

// The returned box may have another font than the one asked for; a caller that needs the glyph's
// metrics again must use the box's font.
MathBox GlyphBox(MathFont font, char32_t cp, double size, double* italic) {
  GlyphMetrics m;
  if (!FindGlyph(font, cp, m)) {
    // Try the other text fonts before giving the character to the reply's font.
    if (FindGlyph(MathFont::MainRegular, cp, m)) {
      font = MathFont::MainRegular;
    } else if (FindGlyph(MathFont::AmsRegular, cp, m)) {
      font = MathFont::AmsRegular;
    } else if (FindGlyph(MathFont::MathItalic, cp, m)) {
      font = MathFont::MathItalic;
    } else {
      font = MathFont::Fallback;
      m = FallbackMetrics(cp);
    }
  }
  MathBox g;
  g.kind = MathBox::Kind::Glyph;
  g.font = font;
  g.codepoint = cp;
  g.size = size;
  g.width = m.advance * size;
  g.height = m.height * size;
  g.depth = m.depth * size;
  if (italic != nullptr) *italic = m.italic * size;
  return g;
}

MathBox ErrorBox(const std::string& source, double size) {
  MathBox e;
  e.kind = MathBox::Kind::Error;
  e.source = source;
  e.size = size;
  e.height = 0.75 * size;
  e.depth = 0.25 * size;
  // Steps by whole UTF-8 characters, with the length taken from the lead byte. A length that runs
  // past the end merely ends the loop.
  for (std::size_t i = 0; i < source.size();) {
    const auto b = static_cast<unsigned char>(source[i]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    GlyphMetrics m;
    e.width += (b < 0x80 && FindGlyph(MathFont::MainRegular, b, m) ? m.advance : b < 0x80 ? 0.5 : 1.0) * size;
    i += len;
  }
  return e;
}

MathBox TextBox(const std::string& text, MathFont font, double size) {
  MathBox box;
  double x = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened to the bytes left, which keeps the
    // next loop inside the string.
    if (i + len > text.size()) len = text.size() - i;
    cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // Each further byte adds six bits: for C3 A9, 3 shifted left by six and joined with 0x29 gives
    // 0xE9.
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    MathBox g = GlyphBox(font, cp, size);
    const double w = g.width;
    Place(box, std::move(g), x, 0);
    x += w;
  }
  box.width = std::max(box.width, x);
  return box;
}

}  // namespace ks::math
