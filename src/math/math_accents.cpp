#include <algorithm>
#include <utility>

#include "math/math_layout_kit.h"

namespace ks::math {

namespace {

// The accent glyph; a wide accent takes the widest size that still fits its base.
MathBox AccentGlyph(char32_t cp, bool wide, double baseWidth, double size) {
  MathBox g = GlyphBox(MathFont::MainRegular, cp, size);
  if (!wide) return g;
  static const MathFont kSizes[] = {MathFont::Size1, MathFont::Size2, MathFont::Size3, MathFont::Size4};
  for (const MathFont f : kSizes) {
    GlyphMetrics m;
    if (!FindGlyph(f, cp, m) || m.advance * size > baseWidth * 1.1) break;
    g = GlyphBox(f, cp, size);
  }
  return g;
}

}  // namespace

MathBox Layout::Accent(const Node& n, int style) {
  const double size = StyleSize(style);
  const double theta = P().ruleThickness * size;
  MathBox base = List(n.body, Cramped(style));
  MathBox box;
  const double bw = base.width;
  const double bh = base.height;
  const double bd = base.depth;
  switch (n.accent) {
    case Node::AccentKind::Glyph: {
      MathBox accent = AccentGlyph(n.codepoint, n.negated, bw, size);
      GlyphMetrics m;
      FindGlyph(accent.font, accent.codepoint, m);
      // Accent glyphs are drawn to sit on a letter of x-height: lift them by what the base
      // has above that.
      const double raise = bh - std::min(bh, P().xHeight * size);
      const double inkCentre = (m.advance > 0 ? m.advance / 2 : m.left / 2) * accent.size;
      Place(box, std::move(base), 0, 0);
      Place(box, std::move(accent), bw / 2 - inkCentre, -raise);
      box.width = std::max(box.width, bw);
      return box;
    }
    case Node::AccentKind::Overline:
      Place(box, std::move(base), 0, 0);
      Place(box, RuleBox(bw, theta), 0, -(bh + 3 * theta));
      box.height += theta;
      return box;
    case Node::AccentKind::Underline:
      Place(box, std::move(base), 0, 0);
      Place(box, RuleBox(bw, theta), 0, bd + 4 * theta);
      box.depth += theta;
      return box;
    case Node::AccentKind::Overbrace:
    case Node::AccentKind::Underbrace: {
      const bool over = n.accent == Node::AccentKind::Overbrace;
      // A brace drawn with rules: the bar, its two ends bent towards the base and the tip
      // pointing away from it.
      const double arm = 0.12 * size;
      const double t = 1.5 * theta;
      const double bar = over ? bh + 2 * theta + arm : bd + 2 * theta + arm;  // distance of the bar
      Place(box, std::move(base), 0, 0);
      const double barY = over ? -bar : bar + t;  // y of the bar's baseline (its bottom edge)
      Place(box, RuleBox(bw, t), 0, barY);
      const double endTop = over ? barY : barY - t + arm;
      // Ends: from the bar towards the base; tip: from the bar away from it.
      MathBox endRule = RuleBox(t, arm);
      Place(box, endRule, 0, over ? barY + arm : barY - t + arm);
      Place(box, endRule, bw - t, over ? barY + arm : barY - t + arm);
      Place(box, RuleBox(t, arm), bw / 2 - t / 2, over ? barY - t : barY + arm);
      (void)endTop;
      box.width = std::max(box.width, bw);
      return box;
    }
  }
  return box;
}

}  // namespace ks::math
