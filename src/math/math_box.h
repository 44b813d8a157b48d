#pragma once

#include <string>
#include <vector>

#include "math/math_fonts.h"

namespace ks {

// One box of a typeset formula. All lengths are in em of the formula's font size (multiply
// by the pixel size when drawing). A box's origin is the left end of its baseline; `x` and
// `y` place it inside its parent (x to the right, y downwards, so a raised box has y < 0).
struct MathBox {
  enum class Kind {
    Group,  // only places its children
    Glyph,  // `codepoint` of `font`, drawn at `size` em with its origin on the box's origin
    Rule,   // a filled rectangle from `height` above the baseline to `depth` below it
    Error,  // `source` as written, in the warning colour, at `size` em in the reply's font
  };

  Kind kind = Kind::Group;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;  // above the baseline
  double depth = 0;   // below the baseline
  MathFont font = MathFont::MainRegular;
  char32_t codepoint = 0;
  double size = 1;  // a glyph's or error text's font size, in em of the formula's size
  std::string source;
  std::vector<MathBox> children;
};

// A typeset formula: the whole of it in `box`, and a short Chinese note for each part that
// was not understood (empty when everything was). Those parts are Error boxes holding their
// source, so nothing the model wrote is lost.
struct MathLayout {
  MathBox box;
  std::vector<std::string> errors;
};

// Typesets the TeX between a formula's delimiters: in display style for $$…$$ and \[…\],
// in text style for $…$ and \(…\). Never fails; any input gives a box tree.
MathLayout ParseMath(const std::string& tex, bool display = false);

}  // namespace ks
