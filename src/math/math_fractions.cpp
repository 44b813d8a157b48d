/*
 * Sets fractions and radicals around a baseline at y = 0, with y growing downwards, so what sits
 * above it is placed at a negative y. Both methods first lay out their contents through List, then
 * work out the shifts from the measured heights and depths. Lengths from the TeX parameters are
 * multiplied by the style's size.
 */
#include <algorithm>
#include <utility>

#include "math/math_layout_kit.h"

namespace ks::math {

// Starts from the standard shifts, u upwards for the numerator and v downwards for the
// denominator, and widens them only where the parts would come too close.
MathBox Layout::Fraction(const Node& n, int style) {
  // The forced style keeps the cramped bit: display (0) forced inside cramped text (3) gives 1.
  if (n.forcedStyle >= 0) style = n.forcedStyle | (style & 1);
  const double size = StyleSize(style);
  const double theta = n.bar ? P().ruleThickness * size : 0;
  const double axis = P().axisHeight * size;
  MathBox num = List(n.body, NumStyle(style));
  MathBox den = List(n.second, DenStyle(style));
  double u;
  double v;
  if (style < kText) {
    u = P().num1 * size;
    v = P().denom1 * size;
  } else {
    u = (n.bar ? P().num2 : P().num3) * size;
    v = P().denom2 * size;
  }
  if (n.bar) {
    const double clear = (style < kText ? 3 : 1) * P().ruleThickness * size;
    // With a bar each side is checked alone, from the part's edge to the bar's edge; a negative
    // value means overlap. If 0.12 is needed and `above` is 0.05, u grows by 0.07.
    const double above = (u - num.depth) - (axis + theta / 2);
    if (above < clear) u += clear - above;
    const double below = (axis - theta / 2) - (den.height - v);
    if (below < clear) v += clear - below;
  } else {
    const double clear = (style < kText ? 7 : 3) * P().ruleThickness * size;
    const double gap = (u - num.depth) - (den.height - v);
    // Without a bar both parts share what is lacking: a gap of 0.1 where 0.28 is needed moves each
    // by 0.09.
    if (gap < clear) {
      u += (clear - gap) / 2;
      v += (clear - gap) / 2;
    }
  }
  const double width = std::max(num.width, den.width);
  MathBox inner;
  const double nw = num.width;
  const double dw = den.width;
  Place(inner, std::move(num), (width - nw) / 2, -u);
  Place(inner, std::move(den), (width - dw) / 2, v);
  // y is the rule's bottom edge, half its thickness below the axis, so the bar is centred on the
  // axis.
  if (n.bar) Place(inner, RuleBox(width, theta), 0, -(axis - theta / 2));
  inner.width = std::max(inner.width, width);

  MathBox box;
  const double pad = P().nullDelimiterSpace * size;
  if (n.left.codepoint == 0 && n.right.codepoint == 0) {
    Place(box, std::move(inner), pad, 0);
    box.width += pad;
    return box;
  }
  // \binom: delimiters of at least TeX's least size for the style.
  const double least = (style < kText ? P().delim1 : P().delim2) * size;
  // Delimiters are centred on the axis, so they need twice the larger reach from it: height 1.2,
  // depth 0.6 and axis 0.25 give 2 * 0.95 = 1.9.
  const double need = std::max(least, 2 * std::max(inner.height - axis, inner.depth + axis));
  MathBox l = Delimiter(n.left.codepoint, need, size);
  MathBox r = Delimiter(n.right.codepoint, need, size);
  const double lw = l.width;
  const double iw = inner.width;
  Place(box, std::move(l), 0, 0);
  Place(box, std::move(inner), lw, 0);
  Place(box, std::move(r), lw + iw, 0);
  return box;
}

// Takes the first sign tall enough for body, clearance and rule, or the last one tried when none
// is.
MathBox Layout::Radical(const Node& n, int style) {
  const double size = StyleSize(style);
  const double theta = P().ruleThickness * size;
  const double phi = style < kText ? P().xHeight * size : theta;
  double clearance = theta + phi / 4;
  MathBox body = List(n.body, Cramped(style));
  const double need = body.height + body.depth + clearance + theta;
  static const MathFont kSizes[] = {MathFont::MainRegular, MathFont::Size1, MathFont::Size2, MathFont::Size3,
                                    MathFont::Size4};
  MathBox sign;
  for (const MathFont f : kSizes) {
    sign = GlyphBox(f, 0x221A, size);
    if (sign.height + sign.depth >= need) break;
  }
  const double signTotal = sign.height + sign.depth;
  // Half of the sign's surplus goes above the body: a need of 1.0 and a sign of 1.2 add 0.1.
  if (signTotal > need) clearance += (signTotal - need) / 2;
  // The rule's top and the sign's top are one line; the body's height plus the clearance
  // is the rule's bottom.
  const double ruleBottom = body.height + clearance;
  const double ruleTop = ruleBottom + theta;
  MathBox box;
  double x = 0;
  MathBox index;
  if (!n.second.empty()) {
    index = List(n.second, kScriptScript);
    const double before = 5.0 / 18 * size;
    const double after = -10.0 / 18 * size;
    // signTotal - ruleTop is the sign's part below the baseline. The index's bottom edge ends up
    // `raise` above the baseline.
    const double raise = 0.6 * (ruleTop - (signTotal - ruleTop));
    const double iw = index.width;
    Place(box, std::move(index), before, -(raise + index.depth));
    // The negative `after` tucks the sign under the index; the limit of 0 keeps a narrow index
    // from pushing the sign out of the box on the left.
    x = std::max(0.0, before + iw + after);
  }
  const double signWidth = sign.width;
  Place(box, std::move(sign), x, sign.height - ruleTop);
  x += signWidth;
  const double bw = body.width;
  Place(box, RuleBox(bw, theta), x, -ruleBottom);
  Place(box, std::move(body), x, 0);
  box.width = std::max(box.width, x + bw);
  box.height = std::max(box.height, ruleTop + theta);  // TeX's extra rule of room above
  return box;
}

}  // namespace ks::math
