#pragma once

// What the parts of the formula layout share: TeX's styles, the laid-out atom, small box
// builders and the Layout class whose members are spread over the math_*.cpp files by the
// construct they set (scripts, fractions, delimiters, accents, arrays).

#include <string>

#include "math/math_box.h"
#include "math/math_nodes.h"
#include "math/math_params.h"

namespace ks::math {

// TeX's styles: display, text, script, scriptscript, each also cramped (odd numbers), in
// which superscripts sit lower.
constexpr int kDisplay = 0;
constexpr int kText = 2;
constexpr int kScript = 4;
constexpr int kScriptScript = 6;

inline double StyleSize(int style) {
  return style >= kScriptScript ? kScriptScriptSize : style >= kScript ? kScriptSize : 1.0;
}
inline bool IsCramped(int style) { return (style & 1) != 0; }
inline int Cramped(int style) { return style | 1; }
inline int SupStyle(int style) { return (style < kScript ? kScript : kScriptScript) | (style & 1); }
inline int SubStyle(int style) { return Cramped(SupStyle(style)); }
inline int NumStyle(int style) {
  return (style < kText ? kText : style < kScript ? kScript : kScriptScript) | (style & 1);
}
inline int DenStyle(int style) { return Cramped(NumStyle(style)); }

inline const TexParams& P() { return StandardTexParams(); }

// A laid-out atom: its box and what its neighbours need to know of it.
struct Atom {
  MathBox box;
  AtomClass cls = AtomClass::Ord;
  double italic = 0;         // of a single glyph, for placing a superscript
  bool singleGlyph = false;  // scripts of a character sit at fixed shifts
  bool takesLimits = false;  // scripts go above and below (big operators in display, braces)
  bool isSpace = false;
};

// Grows a group's extent to hold a child placed at its (x, y).
void Place(MathBox& parent, MathBox child, double x, double y);
MathBox GroupOf(MathBox child);
// `b` moved down by `y` (up when negative) inside a new group.
MathBox Shifted(MathBox b, double y);
MathBox RuleBox(double width, double thickness);
MathBox Kern(double width);
// A glyph of `font`, or of another formula font that has it, or of the reply's own font
// (with estimated measures) when none has; `italic` receives its italic correction.
MathBox GlyphBox(MathFont font, char32_t cp, double size, double* italic = nullptr);
MathBox ErrorBox(const std::string& source, double size);
MathBox TextBox(const std::string& text, MathFont font, double size);
// A delimiter at least `total` tall (height plus depth), centred on the axis.
MathBox Delimiter(char32_t cp, double total, double size);

class Layout {
 public:
  // A list of atoms in `style`, spaced by TeX's table.
  MathBox List(const NodeList& list, int style);

 private:
  Atom One(const Node& n, int style);
  MathBox SymbolBox(const Node& n, double size, double* italic);
  Atom Scripts(const Node& n, int style);
  Atom Limits(Atom nucleus, MathBox* sup, MathBox* sub, double size);
  Atom BigOp(const Node& n, int style);
  MathBox Fraction(const Node& n, int style);
  MathBox Radical(const Node& n, int style);
  MathBox LeftRight(const Node& n, int style);
  MathBox Accent(const Node& n, int style);
  MathBox Array(const Node& n, int style);
};

}  // namespace ks::math
