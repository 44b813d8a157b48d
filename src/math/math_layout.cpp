/*
 * Turns a formula's source into one box: ParseMath parses it and hands the node list to List in
 * display or text style. List sets each node through One, which picks the method for its kind, and
 * nested content comes back to List, so the formula is built by recursion. List collects all its
 * atoms before placing them, because an atom's class, and so the space beside it, can depend on
 * the atom that follows. Layout has no fields; the style travels as a parameter.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "math/math_layout_kit.h"

namespace ks::math {

namespace {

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

// The left atom picks the row and the right one the column, so the table must keep the order of
// AtomClass. Ord before Rel is -5: 5/18 em in text style, nothing in script style.
double SpaceBetween(AtomClass a, AtomClass b, int style) {
  const int mu = kSpacing[static_cast<int>(a)][static_cast<int>(b)];
  if (mu < 0 && style >= kScript) return 0;
  return std::abs(mu) / 18.0 * StyleSize(style);
}

}  // namespace

MathBox Layout::List(const NodeList& list, int style) {
  std::vector<Atom> atoms;
  std::vector<int> styles;
  atoms.reserve(list.size());
  for (const Node& n : list) {
    if (n.kind == Node::Kind::StyleSwitch) {
      // Changes the style for the rest of this list only and keeps the cramped bit: script (4)
      // inside cramped display (1) gives 5.
      style = (n.style & ~1) | (style & 1);
      continue;
    }
    atoms.push_back(One(n, style));
    // Pushed together with the atom, so that both vectors share an index although style switches
    // add no entry.
    styles.push_back(style);
  }
  // A binary operator with nothing to combine on its left, or before a relation, closing
  // or punctuation, is an ordinary symbol (the minus of "-x", the "+" of "(+)").
  AtomClass prev = AtomClass::Op;
  bool havePrev = false;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // Spaces do not separate an operator from its neighbours, so they leave `prev` alone.
    if (atoms[i].isSpace) continue;
    AtomClass& c = atoms[i].cls;
    if (c == AtomClass::Bin &&
        (!havePrev || prev == AtomClass::Bin || prev == AtomClass::Op || prev == AtomClass::Rel ||
         prev == AtomClass::Open || prev == AtomClass::Punct)) {
      c = AtomClass::Ord;
    }
    if (havePrev && prev == AtomClass::Bin &&
        (c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct)) {
      // Walks back over spaces to the atom `prev` describes, which turned out to have no right
      // operand.
      for (std::size_t j = i; j-- > 0;) {
        if (!atoms[j].isSpace) {
          atoms[j].cls = AtomClass::Ord;
          break;
        }
      }
    }
    // Takes the class after any change: of three "+" in a row the first becomes Ord, so the second
    // stays Bin and the third becomes Ord.
    prev = c;
    havePrev = true;
  }
  // A binary operator at the end of the list has no right operand either.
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
    // Explicit spaces never become `last`, so the class spacing is added on top of their width.
    if (!a.isSpace && last != nullptr) x += SpaceBetween(last->cls, a.cls, styles[i]);
    const double w = a.box.width;
    Place(box, std::move(a.box), x, 0);
    x += w;
    // `atoms` no longer grows, so the pointer stays valid; only the box was moved out, and `cls`
    // can still be read.
    if (!a.isSpace) last = &a;
  }
  // A negative space can leave x short of what was already placed, so the larger extent counts.
  box.width = std::max(box.width, x);
  return box;
}

// Scripts and BigOp return a whole Atom of their own, so the class copied from the node here does
// not reach theirs.
Atom Layout::One(const Node& n, int style) {
  const double size = StyleSize(style);
  Atom a;
  a.cls = n.cls;
  switch (n.kind) {
    case Node::Kind::Symbol:
      a.box = SymbolBox(n, size, &a.italic);
      a.singleGlyph = true;
      break;
    case Node::Kind::Text: a.box = TextBox(n.text, n.font, size); break;
    case Node::Kind::Group: a.box = List(n.body, style); break;
    case Node::Kind::Scripts: return Scripts(n, style);
    case Node::Kind::Fraction:
      a.box = Fraction(n, style);  // braced like LaTeX's \\frac, so an ordinary atom
      break;
    case Node::Kind::Radical: a.box = Radical(n, style); break;
    case Node::Kind::BigOp: return BigOp(n, style);
    case Node::Kind::LeftRight:
      a.box = LeftRight(n, style);
      a.cls = AtomClass::Inner;
      break;
    case Node::Kind::Accent:
      a.box = Accent(n, style);
      a.takesLimits = n.accent == Node::AccentKind::Overbrace || n.accent == Node::AccentKind::Underbrace;
      // A brace acts as an Op whose scripts go above and below; other accents are Ord whatever the
      // node's class.
      a.cls = a.takesLimits ? AtomClass::Op : AtomClass::Ord;
      break;
    case Node::Kind::Array: a.box = Array(n, style); break;
    case Node::Kind::Space:
      a.box = Kern(n.amount * size);
      a.isSpace = true;
      break;
    // List handles switches itself before calling One.
    case Node::Kind::StyleSwitch: a.isSpace = true; break;
    case Node::Kind::Error: a.box = ErrorBox(n.text, size); break;
  }
  return a;
}

// `italic` comes from the symbol alone; the slash is centred on the symbol's width.
MathBox Layout::SymbolBox(const Node& n, double size, double* italic) {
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

}  // namespace ks::math

namespace ks {

// Source with errors still yields a box, as the parser turns what it cannot read into nodes; the
// messages are returned beside it.
MathLayout ParseMath(const std::string& tex, bool display) {
  math::ParseResult parsed = math::ParseTex(tex);
  MathLayout out;
  math::Layout layout;
  out.box = layout.List(parsed.list, display ? math::kDisplay : math::kText);
  out.errors = std::move(parsed.errors);
  return out;
}

}  // namespace ks
