#pragma once

#include <cstddef>
#include <string_view>

#include "math/math_fonts.h"
#include "math/math_nodes.h"

namespace ks::math {

// A command or character that stands for one glyph.
struct SymbolInfo {
  std::string_view name;  // the command without its backslash; empty for plain characters
  char32_t codepoint;
  MathFont font;
  AtomClass cls;
  bool negated = false;  // drawn with a slash through it (\neq, \notin)
};

const SymbolInfo* FindSymbolCommand(std::string_view name);
// All symbol commands, for checking the table against the fonts.
struct SymbolTable {
  const SymbolInfo* rows;
  std::size_t count;
};
SymbolTable SymbolCommands();
// The class of a character typed as itself (≤, →, ∑ …); nullptr for letters and the like.
const SymbolInfo* FindSymbolByCodepoint(char32_t codepoint);

// Big operators: \sum, \int …; `limits` tells whether limits go above and below in display style.
struct BigOpInfo {
  std::string_view name;
  char32_t codepoint;
  bool limits;
};
const BigOpInfo* FindBigOp(std::string_view name);

// Operator names set upright: \sin, \lim …
struct NamedOpInfo {
  std::string_view name;
  std::string_view text;
  bool limits;
};
const NamedOpInfo* FindNamedOp(std::string_view name);

// \hat, \vec …: the accent's glyph in the main font; `wide` accents grow with their base.
struct AccentInfo {
  std::string_view name;
  char32_t codepoint;
  bool wide;
};
const AccentInfo* FindAccent(std::string_view name);

// The code point of a delimiter after \left, \right, \big …: a character such as "(" or a
// command such as "langle"; false when it is none.
bool FindDelimiter(std::string_view name, bool isCommand, char32_t& codepoint);

}  // namespace ks::math
