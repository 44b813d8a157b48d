#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "math/math_box.h"
#include "math/math_nodes.h"
#include "math/math_params.h"

namespace ks {

namespace {

using math::AtomClass;
using math::Node;
using math::NodeList;

// TeX's styles: display, text, script, scriptscript, each also cramped (odd numbers), in
// which superscripts sit lower.
constexpr int kDisplay = 0;
constexpr int kText = 2;
constexpr int kScript = 4;
constexpr int kScriptScript = 6;

double StyleSize(int style) { return style >= kScriptScript ? kScriptScriptSize : style >= kScript ? kScriptSize : 1.0; }
bool IsCramped(int style) { return (style & 1) != 0; }
int Cramped(int style) { return style | 1; }
int SupStyle(int style) { return (style < kScript ? kScript : kScriptScript) | (style & 1); }
int SubStyle(int style) { return Cramped(SupStyle(style)); }
int NumStyle(int style) { return (style < kText ? kText : style < kScript ? kScript : kScriptScript) | (style & 1); }
int DenStyle(int style) { return Cramped(NumStyle(style)); }

const TexParams& P() { return StandardTexParams(); }

// A laid-out atom: its box and what its neighbours need to know of it.
struct Atom {
  MathBox box;
  AtomClass cls = AtomClass::Ord;
  double italic = 0;        // of a single glyph, for placing a superscript
  bool singleGlyph = false;  // scripts of a character sit at fixed shifts
  bool takesLimits = false;  // scripts go above and below (big operators in display, braces)
  bool isSpace = false;
};

// Grows a group's extent to hold a child placed at its (x, y).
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

MathBox RuleBox(double width, double thickness) {
  MathBox r;
  r.kind = MathBox::Kind::Rule;
  r.width = width;
  r.height = thickness;
  return r;
}

MathBox Kern(double width) {
  MathBox k;
  k.width = width;
  return k;
}

// The reply's own font stands in for characters the formula fonts lack; its measures are
// estimated (wide for CJK, otherwise about half an em).
GlyphMetrics FallbackMetrics(char32_t cp) {
  GlyphMetrics m;
  m.advance = cp >= 0x2E80 ? 1.0 : 0.55;
  m.height = 0.75;
  m.depth = 0.2;
  return m;
}

MathBox GlyphBox(MathFont font, char32_t cp, double size, double* italic = nullptr) {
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
  for (std::size_t i = 0; i < source.size();) {
    const auto b = static_cast<unsigned char>(source[i]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    GlyphMetrics m;
    e.width += (b < 0x80 && FindGlyph(MathFont::MainRegular, b, m) ? m.advance : b < 0x80 ? 0.5 : 1.0) * size;
    i += len;
  }
  return e;
}

// TeX's spacing between atom classes, in mu: 0 none, 3 thin, 4 medium, 5 thick; negative
// values apply in display and text style only.
constexpr int kSpacing[8][8] = {
    // Ord  Op  Bin  Rel  Open Close Punct Inner
    {0, 3, -4, -5, 0, 0, 0, -3},      // Ord
    {3, 3, 0, -5, 0, 0, 0, -3},       // Op
    {-4, -4, 0, 0, -4, 0, 0, -4},     // Bin
    {-5, -5, 0, 0, -5, 0, 0, -5},     // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},         // Open
    {0, 3, -4, -5, 0, 0, 0, -3},      // Close
    {-3, -3, 0, -3, -3, -3, -3, -3},  // Punct
    {-3, 3, -4, -5, -3, 0, -3, -3},   // Inner
};

double SpaceBetween(AtomClass a, AtomClass b, int style) {
  const int mu = kSpacing[static_cast<int>(a)][static_cast<int>(b)];
  if (mu < 0 && style >= kScript) return 0;
  return std::abs(mu) / 18.0 * StyleSize(style);
}

class Layout {
 public:
  MathBox List(const NodeList& list, int style) {
    std::vector<Atom> atoms;
    std::vector<int> styles;
    atoms.reserve(list.size());
    for (const Node& n : list) {
      if (n.kind == Node::Kind::StyleSwitch) {
        style = (n.style & ~1) | (style & 1);
        continue;
      }
      atoms.push_back(One(n, style));
      styles.push_back(style);
    }
    // A binary operator with nothing to combine on its left, or before a relation, closing
    // or punctuation, is an ordinary symbol (the minus of "-x", the "+" of "(+)").
    AtomClass prev = AtomClass::Op;
    bool havePrev = false;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      if (atoms[i].isSpace) continue;
      AtomClass& c = atoms[i].cls;
      if (c == AtomClass::Bin && (!havePrev || prev == AtomClass::Bin || prev == AtomClass::Op ||
                                  prev == AtomClass::Rel || prev == AtomClass::Open || prev == AtomClass::Punct)) {
        c = AtomClass::Ord;
      }
      if (havePrev && prev == AtomClass::Bin &&
          (c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct)) {
        for (std::size_t j = i; j-- > 0;) {
          if (!atoms[j].isSpace) {
            atoms[j].cls = AtomClass::Ord;
            break;
          }
        }
      }
      prev = c;
      havePrev = true;
    }
    for (std::size_t i = atoms.size(); i-- > 0;) {
      if (atoms[i].isSpace) continue;
      if (atoms[i].cls == AtomClass::Bin) atoms[i].cls = AtomClass::Ord;
      break;
    }
    MathBox box;
    double x = 0;
    const Atom* last = nullptr;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      Atom& a = atoms[i];
      if (!a.isSpace && last != nullptr) x += SpaceBetween(last->cls, a.cls, styles[i]);
      const double w = a.box.width;
      Place(box, std::move(a.box), x, 0);
      x += w;
      if (!a.isSpace) last = &a;
    }
    box.width = std::max(box.width, x);
    return box;
  }

 private:
  Atom One(const Node& n, int style) {
    const double size = StyleSize(style);
    Atom a;
    a.cls = n.cls;
    switch (n.kind) {
      case Node::Kind::Symbol:
        a.box = SymbolBox(n, size, &a.italic);
        a.singleGlyph = true;
        break;
      case Node::Kind::Text:
        a.box = TextBox(n.text, n.font, size);
        break;
      case Node::Kind::Group:
        a.box = List(n.body, style);
        break;
      case Node::Kind::Scripts:
        return Scripts(n, style);
      case Node::Kind::Fraction:
        a.box = Fraction(n, style);  // braced like LaTeX's \\frac, so an ordinary atom
        break;
      case Node::Kind::Radical:
        a.box = Radical(n, style);
        break;
      case Node::Kind::BigOp:
        return BigOp(n, style);
      case Node::Kind::LeftRight:
        a.box = LeftRight(n, style);
        a.cls = AtomClass::Inner;
        break;
      case Node::Kind::Accent:
        a.box = Accent(n, style);
        a.takesLimits = n.accent == Node::AccentKind::Overbrace || n.accent == Node::AccentKind::Underbrace;
        a.cls = a.takesLimits ? AtomClass::Op : AtomClass::Ord;
        break;
      case Node::Kind::Array:
        a.box = Array(n, style);
        break;
      case Node::Kind::Space:
        a.box = Kern(n.amount * size);
        a.isSpace = true;
        break;
      case Node::Kind::StyleSwitch:
        a.isSpace = true;
        break;
      case Node::Kind::Error:
        a.box = ErrorBox(n.text, size);
        break;
    }
    return a;
  }

  MathBox SymbolBox(const Node& n, double size, double* italic) {
    MathBox g = GlyphBox(n.font, n.codepoint, size, italic);
    if (!n.negated) return g;
    // \neq, \notin: a slash through the symbol.
    MathBox slash = GlyphBox(MathFont::MainRegular, '/', size);
    MathBox box;
    const double w = g.width;
    Place(box, std::move(g), 0, 0);
    Place(box, std::move(slash), (w - slash.width) / 2, 0);
    box.width = std::max(box.width, w);
    return box;
  }

  static MathBox TextBox(const std::string& text, MathFont font, double size) {
    MathBox box;
    double x = 0;
    for (std::size_t i = 0; i < text.size();) {
      char32_t cp = 0;
      const auto b = static_cast<unsigned char>(text[i]);
      std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (i + len > text.size()) len = text.size() - i;
      cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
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

  // Superscripts and subscripts beside the nucleus, or above and below it for big
  // operators in display style.
  Atom Scripts(const Node& n, int style) {
    Atom nucleus;
    if (!n.body.empty()) nucleus = One(n.body[0], style);
    const double size = StyleSize(style);
    const double xh = P().xHeight * size;
    const double theta = P().ruleThickness * size;
    MathBox sup;
    MathBox sub;
    if (n.hasSup) sup = List(n.sup, SupStyle(style));
    if (n.hasSub) sub = List(n.sub, SubStyle(style));
    if (nucleus.takesLimits) return Limits(std::move(nucleus), n.hasSup ? &sup : nullptr, n.hasSub ? &sub : nullptr, size);

    double u = 0;
    double v = 0;
    if (!nucleus.singleGlyph) {
      u = nucleus.box.height - P().supDrop * StyleSize(SupStyle(style));
      v = nucleus.box.depth + P().subDrop * StyleSize(SubStyle(style));
    }
    if (n.hasSup) {
      const double p = IsCramped(style) ? P().sup3 : style < kText ? P().sup1 : P().sup2;
      u = std::max({u, p * size, sup.depth + xh / 4});
    }
    if (n.hasSub && !n.hasSup) {
      v = std::max({v, P().sub1 * size, sub.height - 0.8 * xh});
    } else if (n.hasSub) {
      v = std::max(v, P().sub2 * size);
      const double gap = (u - sup.depth) - (sub.height - v);
      if (gap < 4 * theta) v += 4 * theta - gap;
      const double psi = 0.8 * xh - (u - sup.depth);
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

  Atom Limits(Atom nucleus, MathBox* sup, MathBox* sub, double size) {
    Atom a;
    a.cls = nucleus.cls;
    const double width = std::max({nucleus.box.width, sup ? sup->width : 0.0, sub ? sub->width : 0.0});
    const double italic = nucleus.italic;
    const double opHeight = nucleus.box.height;
    const double opDepth = nucleus.box.depth;
    const double opWidth = nucleus.box.width;
    Place(a.box, std::move(nucleus.box), (width - opWidth) / 2, 0);
    if (sup) {
      const double gap = std::max(P().bigOpSpacing1 * size, P().bigOpSpacing3 * size - sup->depth);
      const double y = -(opHeight + gap + sup->depth);
      const double w = sup->width;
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

  Atom BigOp(const Node& n, int style) {
    const double size = StyleSize(style);
    Atom a;
    a.cls = AtomClass::Op;
    a.takesLimits = n.limits == 1 || (n.limits == 0 && n.limitsInDisplay && style < kText);
    if (!n.text.empty()) {
      a.box = TextBox(n.text, MathFont::MainRegular, size);
      return a;
    }
    // The symbol is bigger in display style and centred on the axis.
    MathBox g = GlyphBox(style < kText ? MathFont::Size2 : MathFont::Size1, n.codepoint, size, &a.italic);
    const double shift = (g.height - g.depth) / 2 - P().axisHeight * size;
    a.box = MathBox();
    Place(a.box, std::move(g), 0, shift);
    a.singleGlyph = true;
    return a;
  }

  MathBox Fraction(const Node& n, int style) {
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
      const double above = (u - num.depth) - (axis + theta / 2);
      if (above < clear) u += clear - above;
      const double below = (axis - theta / 2) - (den.height - v);
      if (below < clear) v += clear - below;
    } else {
      const double clear = (style < kText ? 7 : 3) * P().ruleThickness * size;
      const double gap = (u - num.depth) - (den.height - v);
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

  static MathBox Shifted(MathBox b, double y) {
    MathBox g;
    Place(g, std::move(b), 0, y);
    return g;
  }

  // Tall delimiters from the pieces of the largest size font: top, repeated middle part,
  // optional centre piece (braces), bottom.
  bool Stacked(char32_t cp, double total, double size, MathBox& out) {
    struct Pieces {
      char32_t cp, top, ext, mid, bottom;
      MathFont font;
    };
    static const Pieces kPieces[] = {
        {'(', 0x239B, 0x239C, 0, 0x239D, MathFont::Size4},     {')', 0x239E, 0x239F, 0, 0x23A0, MathFont::Size4},
        {'[', 0x23A1, 0x23A2, 0, 0x23A3, MathFont::Size4},     {']', 0x23A4, 0x23A5, 0, 0x23A6, MathFont::Size4},
        {0x2308, 0x23A1, 0x23A2, 0, 0x23A2, MathFont::Size4},  {0x2309, 0x23A4, 0x23A5, 0, 0x23A5, MathFont::Size4},
        {0x230A, 0x23A2, 0x23A2, 0, 0x23A3, MathFont::Size4},  {0x230B, 0x23A5, 0x23A5, 0, 0x23A6, MathFont::Size4},
        {'{', 0x23A7, 0x23AA, 0x23A8, 0x23A9, MathFont::Size4}, {'}', 0x23AB, 0x23AA, 0x23AC, 0x23AD, MathFont::Size4},
        {0x2223, 0x2223, 0x2223, 0, 0x2223, MathFont::Size1},  {0x2225, 0x2225, 0x2225, 0, 0x2225, MathFont::Size1},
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
    const double fixed = top.height + top.depth + bottom.height + bottom.depth + (p->mid ? mid.height + mid.depth : 0);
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

  MathBox Radical(const Node& n, int style) {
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
      const double raise = 0.6 * (ruleTop - (signTotal - ruleTop));
      const double iw = index.width;
      Place(box, std::move(index), before, -(raise + index.depth));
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

  MathBox LeftRight(const Node& n, int style) {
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

  MathBox Accent(const Node& n, int style) {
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

  // The accent glyph; a wide accent takes the widest size that still fits its base.
  static MathBox AccentGlyph(char32_t cp, bool wide, double baseWidth, double size) {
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

  MathBox Array(const Node& n, int style) {
    const double size = StyleSize(style);
    const int cellStyle = n.env == Node::Env::Aligned || n.env == Node::Env::Gathered ? kDisplay : kText;
    const int cs = std::max(cellStyle, style & ~1) | (style & 1);
    std::size_t columns = 0;
    for (const auto& row : n.rows) columns = std::max(columns, row.size());
    std::vector<std::vector<MathBox>> cells(n.rows.size());
    std::vector<double> colWidth(columns, 0.0);
    std::vector<double> rowHeight(n.rows.size(), 0.0);
    std::vector<double> rowDepth(n.rows.size(), 0.0);
    // Rows are at least a strut tall, as TeX's arrays are (0.7 and 0.3 of a 1.2 em line).
    const double strutHeight = 0.84 * size;
    const double strutDepth = 0.36 * size;
    for (std::size_t r = 0; r < n.rows.size(); ++r) {
      rowHeight[r] = strutHeight;
      rowDepth[r] = strutDepth;
      for (std::size_t c = 0; c < n.rows[r].size(); ++c) {
        MathBox cell;
        if (n.env == Node::Env::Aligned && c % 2 == 1) {
          // The right-hand side starts after an empty atom, so "&= b" spaces its relation.
          NodeList withEmpty;
          Node empty;
          empty.kind = Node::Kind::Group;
          withEmpty.push_back(empty);
          for (const Node& x : n.rows[r][c]) withEmpty.push_back(CopyShallow(x));
          cell = List(withEmpty, cs);
        } else {
          cell = List(n.rows[r][c], cs);
        }
        colWidth[c] = std::max(colWidth[c], cell.width);
        rowHeight[r] = std::max(rowHeight[r], cell.height);
        rowDepth[r] = std::max(rowDepth[r], cell.depth);
        cells[r].push_back(std::move(cell));
      }
    }
    std::vector<double> colX(columns, 0.0);
    double x = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) {
        double gap = 1.0;
        if (n.env == Node::Env::Aligned) gap = c % 2 == 1 ? 0.0 : 1.0;
        x += gap * size;
      }
      colX[c] = x;
      x += colWidth[c];
    }
    const double width = x;
    const double jot = n.env == Node::Env::Aligned || n.env == Node::Env::Gathered ? 0.3 * size : 0.0;
    double total = 0;
    for (std::size_t r = 0; r < n.rows.size(); ++r) {
      total += rowHeight[r] + rowDepth[r];
      if (r + 1 < n.rows.size()) total += jot + (r < n.rowGaps.size() ? n.rowGaps[r] * size : 0);
    }
    MathBox box;
    double y = -(P().axisHeight * size + total / 2);  // top edge, centred on the axis
    for (std::size_t r = 0; r < n.rows.size(); ++r) {
      y += rowHeight[r];
      for (std::size_t c = 0; c < cells[r].size(); ++c) {
        const double slack = colWidth[c] - cells[r][c].width;
        double offset = slack / 2;  // matrices and gathered lines are centred
        if (n.env == Node::Env::Cases) offset = 0;
        if (n.env == Node::Env::Aligned) offset = c % 2 == 0 ? slack : 0;
        Place(box, std::move(cells[r][c]), colX[c] + offset, y);
      }
      y += rowDepth[r];
      if (r + 1 < n.rows.size()) y += jot + (r < n.rowGaps.size() ? n.rowGaps[r] * size : 0);
    }
    // Rows keep their struts even when a cell is smaller.
    box.height = std::max(box.height, P().axisHeight * size + total / 2);
    box.depth = std::max(box.depth, total / 2 - P().axisHeight * size);
    box.width = std::max(box.width, width);
    if (n.env == Node::Env::Cases) {
      MathBox cases;
      const double delta = std::max(box.height - P().axisHeight * size, box.depth + P().axisHeight * size);
      MathBox brace = Delimiter('{', std::max(2 * delta * P().delimiterFactor, 2 * delta - P().delimiterShortfall * size), size);
      const double bw = brace.width;
      Place(cases, std::move(brace), 0, 0);
      Place(cases, std::move(box), bw + 1.0 / 6 * size, 0);
      return cases;
    }
    return box;
  }

  static Node CopyShallow(const Node& n) { return n; }
};

}  // namespace

MathLayout ParseMath(const std::string& tex, bool display) {
  math::ParseResult parsed = math::ParseTex(tex);
  MathLayout out;
  Layout layout;
  out.box = layout.List(parsed.list, display ? kDisplay : kText);
  out.errors = std::move(parsed.errors);
  return out;
}

}  // namespace ks
