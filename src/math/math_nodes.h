#pragma once

#include <string>
#include <vector>

#include "math/math_fonts.h"

namespace ks::math {

// TeX's atom classes, which decide the spacing between neighbours.
enum class AtomClass { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

// How letters and digits of a font command are set.
enum class Variant { Normal, Roman, Bold, Italic, BlackboardBold, Calligraphic, BoldSymbol };

struct Node;
using NodeList = std::vector<Node>;

// A delimiter as written after \left, \middle, \right or by an environment: 0 is the empty
// delimiter "." (only space).
struct Delim {
  char32_t codepoint = 0;
};

// One parsed piece of a formula. A plain struct with a kind, rather than a class hierarchy:
// parsing and layout are two functions over it.
struct Node {
  enum class Kind {
    Symbol,       // codepoint in font, with cls; `negated` overlays a slash
    Text,         // \text{…}: text in font
    Group,        // {…}: an Ord holding `body`
    Scripts,      // nucleus (first of `body`, may be empty) with `sup` and/or `sub`
    Fraction,     // body = numerator, second = denominator
    Radical,      // body under the sign, second = index (may be empty)
    BigOp,        // codepoint (or `text` for \lim and friends) with `limits`
    LeftRight,    // body parts in `rows[0]`, delims in `delims` (left, middles…, right)
    Accent,       // body under or over accent `codepoint`; `accent` says which kind
    Array,        // rows of cells; `env` says which environment
    Space,        // `amount` em at text size, shrinking with the style
    StyleSwitch,  // \displaystyle and friends: the rest of the list is set in `style`
    Error,        // source as written
  };
  enum class AccentKind { Glyph, Overline, Underline, Overbrace, Underbrace };
  enum class Env { Matrix, Cases, Aligned, Gathered };

  Kind kind = Kind::Symbol;
  AtomClass cls = AtomClass::Ord;
  MathFont font = MathFont::MainRegular;
  char32_t codepoint = 0;
  bool negated = false;
  std::string text;  // Text, BigOp name, Error source
  NodeList body;
  NodeList second;
  bool hasSup = false;
  bool hasSub = false;
  NodeList sup;
  NodeList sub;
  // Fraction: whether the bar is drawn; its forced style (-1 none, 0 display, 2 text).
  bool bar = true;
  int forcedStyle = -1;
  Delim left;
  Delim right;
  // BigOp: 0 = as the style says (limits in display), 1 = \limits, -1 = \nolimits.
  int limits = 0;
  bool limitsInDisplay = true;
  AccentKind accent = AccentKind::Glyph;
  Env env = Env::Matrix;
  std::vector<std::vector<NodeList>> rows;  // Array cells; LeftRight: one row of parts
  std::vector<Delim> delims;
  std::vector<double> rowGaps;  // extra space below each row (\\[2pt])
  double amount = 0;
  int style = 0;
};

struct ParseResult {
  NodeList list;
  std::vector<std::string> errors;
};

// Parses TeX math into nodes; never fails (what it does not understand becomes Error nodes
// and a note in `errors`).
ParseResult ParseTex(const std::string& tex);

}  // namespace ks::math
