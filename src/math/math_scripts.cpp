/*
 * Places superscripts and subscripts around a nucleus and builds the big operators that may carry
 * them. Scripts lays out the nucleus first; if that atom has takesLimits set, as BigOp can do,
 * Limits stacks the scripts above and below, otherwise they go to the right. Offsets passed to
 * Place grow downwards, so raised boxes get a negative y.
 */
#include <algorithm>
#include <utility>

#include "math/math_layout_kit.h"

namespace ks::math {

// Superscripts and subscripts beside the nucleus, or above and below it for big
// operators in display style.
Atom Layout::Scripts(const Node& n, int style) {
  Atom nucleus;
  if (!n.body.empty()) nucleus = One(n.body[0], style);
  const double size = StyleSize(style);
  const double xh = P().xHeight * size;
  const double theta = P().ruleThickness * size;
  MathBox sup;
  MathBox sub;
  if (n.hasSup) sup = List(n.sup, SupStyle(style));
  if (n.hasSub) sub = List(n.sub, SubStyle(style));
  // A null pointer tells Limits that a script is absent, so it adds no gap or padding on that
  // side.
  if (nucleus.takesLimits)
    return Limits(std::move(nucleus), n.hasSup ? &sup : nullptr, n.hasSub ? &sub : nullptr, size);

  double u = 0;
  double v = 0;
  // For anything but a single glyph the shifts start from the nucleus's edges, so scripts follow
  // the corners of a tall box.
  if (!nucleus.singleGlyph) {
    u = nucleus.box.height - P().supDrop * StyleSize(SupStyle(style));
    v = nucleus.box.depth + P().subDrop * StyleSize(SubStyle(style));
  }
  if (n.hasSup) {
    const double p = IsCramped(style) ? P().sup3 : style < kText ? P().sup1 : P().sup2;
    // The last term keeps the bottom of the superscript at least a quarter of the x-height above
    // the baseline.
    u = std::max({u, p * size, sup.depth + xh / 4});
  }
  if (n.hasSub && !n.hasSup) {
    v = std::max({v, P().sub1 * size, sub.height - 0.8 * xh});
  } else if (n.hasSub) {
    v = std::max(v, P().sub2 * size);
    // At size 1 with u = 0.363, sup.depth = 0, sub.height = 0.5 and v = 0.247, the gap is 0.11;
    // four rule widths are 0.16, so v grows to 0.297.
    const double gap = (u - sup.depth) - (sub.height - v);
    if (gap < 4 * theta) v += 4 * theta - gap;
    const double psi = 0.8 * xh - (u - sup.depth);
    // Both scripts rise by the same amount, which leaves the gap just set unchanged.
    if (psi > 0) {
      u += psi;
      v -= psi;
    }
  }
  Atom a;
  a.cls = nucleus.cls;
  const double nucleusWidth = nucleus.box.width;
  const double italic = nucleus.italic;
  Place(a.box, std::move(nucleus.box), 0, 0);
  // The italic correction pushes a superscript clear of a slanted letter or integral; the
  // subscript stays under the slant.
  const double supX = nucleusWidth + italic;
  const double subX = nucleusWidth;
  double right = nucleusWidth;
  if (n.hasSup) {
    right = std::max(right, supX + sup.width);
    Place(a.box, std::move(sup), supX, -u);
  }
  if (n.hasSub) {
    right = std::max(right, subX + sub.width);
    Place(a.box, std::move(sub), subX, v);
  }
  a.box.width = std::max(a.box.width, right + P().scriptSpace * size);
  return a;
}

Atom Layout::Limits(Atom nucleus, MathBox* sup, MathBox* sub, double size) {
  Atom a;
  a.cls = nucleus.cls;
  const double width = std::max({nucleus.box.width, sup ? sup->width : 0.0, sub ? sub->width : 0.0});
  // These measures are read before the box is moved away below.
  const double italic = nucleus.italic;
  const double opHeight = nucleus.box.height;
  const double opDepth = nucleus.box.depth;
  const double opWidth = nucleus.box.width;
  Place(a.box, std::move(nucleus.box), (width - opWidth) / 2, 0);
  if (sup) {
    // The superscript's baseline ends up at least bigOpSpacing3 above the operator: a depth of
    // 0.05 at size 1 gives a gap of 0.15.
    const double gap = std::max(P().bigOpSpacing1 * size, P().bigOpSpacing3 * size - sup->depth);
    const double y = -(opHeight + gap + sup->depth);
    const double w = sup->width;
    // Half the italic correction shifts the upper limit right and the lower one left, following
    // the operator's slant.
    Place(a.box, std::move(*sup), (width - w) / 2 + italic / 2, y);
    a.box.height += P().bigOpSpacing5 * size;
  }
  if (sub) {
    const double gap = std::max(P().bigOpSpacing2 * size, P().bigOpSpacing4 * size - sub->height);
    const double y = opDepth + gap + sub->height;
    const double w = sub->width;
    Place(a.box, std::move(*sub), (width - w) / 2 - italic / 2, y);
    a.box.depth += P().bigOpSpacing5 * size;
  }
  a.box.width = std::max(a.box.width, width);
  return a;
}

Atom Layout::BigOp(const Node& n, int style) {
  const double size = StyleSize(style);
  Atom a;
  a.cls = AtomClass::Op;
  // A limits value of 1 forces limits in any style; 0 leaves it to the operator, and then only in
  // display style.
  a.takesLimits = n.limits == 1 || (n.limits == 0 && n.limitsInDisplay && style < kText);
  if (!n.text.empty()) {
    a.box = TextBox(n.text, MathFont::MainRegular, size);
    return a;
  }
  // The symbol is bigger in display style and centred on the axis.
  MathBox g = GlyphBox(style < kText ? MathFont::Size2 : MathFont::Size1, n.codepoint, size, &a.italic);
  // With height 1.0 and depth 0.2 at size 1, the glyph's middle is 0.4 above the baseline, so it
  // moves down 0.15 to the axis at 0.25.
  const double shift = (g.height - g.depth) / 2 - P().axisHeight * size;
  a.box = MathBox();
  Place(a.box, std::move(g), 0, shift);
  a.singleGlyph = true;
  return a;
}

}  // namespace ks::math
