#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "math/math_layout_kit.h"

namespace ks::math {

namespace {

// Tall delimiters from the pieces of the largest size font: top, repeated middle part,
// optional centre piece (braces), bottom.
bool Stacked(char32_t cp, double total, double size, MathBox& out) {
  struct Pieces {
    char32_t cp, top, ext, mid, bottom;
    MathFont font;
  };
  static const Pieces kPieces[] = {
      {'(', 0x239B, 0x239C, 0, 0x239D, MathFont::Size4},
      {')', 0x239E, 0x239F, 0, 0x23A0, MathFont::Size4},
      {'[', 0x23A1, 0x23A2, 0, 0x23A3, MathFont::Size4},
      {']', 0x23A4, 0x23A5, 0, 0x23A6, MathFont::Size4},
      {0x2308, 0x23A1, 0x23A2, 0, 0x23A2, MathFont::Size4},
      {0x2309, 0x23A4, 0x23A5, 0, 0x23A5, MathFont::Size4},
      {0x230A, 0x23A2, 0x23A2, 0, 0x23A3, MathFont::Size4},
      {0x230B, 0x23A5, 0x23A5, 0, 0x23A6, MathFont::Size4},
      {'{', 0x23A7, 0x23AA, 0x23A8, 0x23A9, MathFont::Size4},
      {'}', 0x23AB, 0x23AA, 0x23AC, 0x23AD, MathFont::Size4},
      {0x2223, 0x2223, 0x2223, 0, 0x2223, MathFont::Size1},
      {0x2225, 0x2225, 0x2225, 0, 0x2225, MathFont::Size1},
  };
  const Pieces* p = nullptr;
  for (const Pieces& candidate : kPieces) {
    if (candidate.cp == cp) p = &candidate;
  }
  if (p == nullptr) return false;
  MathBox top = GlyphBox(p->font, p->top, size);
  MathBox ext = GlyphBox(p->font, p->ext, size);
  MathBox bottom = GlyphBox(p->font, p->bottom, size);
  MathBox mid = p->mid ? GlyphBox(p->font, p->mid, size) : MathBox();
  const double extH = ext.height + ext.depth;
  if (extH <= 0) return false;
  const double fixed =
      top.height + top.depth + bottom.height + bottom.depth + (p->mid ? mid.height + mid.depth : 0);
  const int halves = p->mid ? 2 : 1;
  const int perHalf = std::max(0, static_cast<int>(std::ceil((total - fixed) / halves / extH)));
  // Laid from the top down in a column whose top edge is at y = 0, then moved so that
  // the column's bottom is its baseline.
  MathBox column;
  double cursor = 0;
  auto put = [&](const MathBox& g) {
    Place(column, g, 0, cursor + g.height);
    cursor += g.height + g.depth;
  };
  put(top);
  for (int i = 0; i < perHalf; ++i) put(ext);
  if (p->mid) {
    put(mid);
    for (int i = 0; i < perHalf; ++i) put(ext);
  }
  put(bottom);
  out = Shifted(std::move(column), -cursor);
  return true;
}

}  // namespace

// A delimiter at least `total` tall (height plus depth), centred on the axis: the
// smallest glyph of the main and size fonts that is tall enough, else one built of pieces.
MathBox Delimiter(char32_t cp, double total, double size) {
  const double axis = P().axisHeight * size;
  if (cp == 0) return Kern(P().nullDelimiterSpace * size);
  static const MathFont kSizes[] = {MathFont::MainRegular, MathFont::Size1, MathFont::Size2, MathFont::Size3,
                                    MathFont::Size4};
  MathBox best;
  bool found = false;
  for (const MathFont f : kSizes) {
    GlyphMetrics m;
    // Some size fonts hold only a short piece for stacking under a code point: skip it.
    if (!FindGlyph(f, cp, m) || (found && (m.height + m.depth) * size <= best.height + best.depth)) continue;
    best = GlyphBox(f, cp, size);
    found = true;
    if ((m.height + m.depth) * size >= total) break;
  }
  if (!found) best = GlyphBox(MathFont::MainRegular, cp, size);
  if (best.height + best.depth < total) {
    MathBox stacked;
    if (Stacked(cp, total, size, stacked)) best = std::move(stacked);
  }
  const double shift = (best.height - best.depth) / 2 - axis;
  return GroupOf(Shifted(std::move(best), shift));
}

MathBox Layout::LeftRight(const Node& n, int style) {
  const double size = StyleSize(style);
  const double axis = P().axisHeight * size;
  std::vector<MathBox> parts;
  double height = 0;
  double depth = 0;
  for (const NodeList& part : n.rows.empty() ? std::vector<NodeList>() : n.rows[0]) {
    parts.push_back(List(part, style));
    height = std::max(height, parts.back().height);
    depth = std::max(depth, parts.back().depth);
  }
  const double delta = std::max(height - axis, depth + axis);
  const double need = std::max(2 * delta * P().delimiterFactor, 2 * delta - P().delimiterShortfall * size);
  MathBox box;
  double x = 0;
  for (std::size_t i = 0; i < n.delims.size(); ++i) {
    MathBox d = Delimiter(n.delims[i].codepoint, need, size);
    const double dw = d.width;
    Place(box, std::move(d), x, 0);
    x += dw;
    if (i < parts.size()) {
      const double pw = parts[i].width;
      Place(box, std::move(parts[i]), x, 0);
      x += pw;
    }
  }
  box.width = std::max(box.width, x);
  return box;
}

}  // namespace ks::math
