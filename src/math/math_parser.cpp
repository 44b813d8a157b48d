/*
 * Turns a TeX formula into a tree of nodes plus a list of error notes, in one forward pass over
 * the text. Run reads cells through ParseList, whose loop dispatches on the next character, while
 * groups, scripts and arguments come back into it by recursion. The methods share the cursor pos_,
 * and the Stop value a list returns tells its caller what ended it. Bad input met here becomes an
 * Error node or a note in errors_, and reading goes on. depth_, leftDepth_ and envDepth_ decide
 * how deep a list may nest and what may end it, so code that changes them must put them back.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "math/math_parser.h"
#include "math/math_symbols.h"

namespace ks::math {

ParseResult Parser::Run() {
  ParseResult result;
  std::vector<std::vector<NodeList>> rows(1, std::vector<NodeList>(1));
  bool split = false;
  for (;;) {
    const Stop stop = ParseList(rows.back().back(), /*inBraces=*/false, /*cells=*/true);
    if (stop == Stop::Cell) {
      rows.back().emplace_back();
      split = true;
    } else if (stop == Stop::Row) {
      rows.emplace_back(1);
      split = true;
    } else {
      break;
    }
  }
  if (!split) {
    result.list = std::move(rows[0][0]);
  } else {
    // Rows and columns outside any environment read as an aligned block of lines.
    Node array;
    array.kind = Node::Kind::Array;
    bool anyCells = false;
    for (const auto& row : rows) anyCells = anyCells || row.size() > 1;
    array.env = anyCells ? Node::Env::Aligned : Node::Env::Gathered;
    if (!rows.empty() && rows.back().size() == 1 && rows.back()[0].empty() && rows.size() > 1)
      rows.pop_back();
    array.rows = std::move(rows);
    // Sized from array.rows once the empty row is gone and the grid has moved in, so there is one
    // gap per row.
    array.rowGaps.assign(array.rows.size(), 0.0);
    result.list.push_back(std::move(array));
  }
  result.errors = std::move(errors_);
  return result;
}

// A braced group: \right or \end inside it cannot close what is open outside it.
void Parser::ParseGroup(NodeList& out) {
  // In "\left( {a \right) b}" the zeroed counters turn the inner \right into an error node;
  // restoring them lets a later \right close the outer \left.
  const int left = leftDepth_;
  const int env = envDepth_;
  leftDepth_ = envDepth_ = 0;
  ParseList(out, true, false);
  leftDepth_ = left;
  envDepth_ = env;
}

void Parser::SkipSpaces() {
  while (!AtEnd()) {
    if (IsSpace(s_[pos_])) {
      ++pos_;
    } else if (s_[pos_] == '%') {  // a comment runs to the end of its line
      while (!AtEnd() && s_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
}

// One UTF-8 character; broken sequences read as U+FFFD, one byte at a time.
char32_t Parser::NextCodepoint() {
  const auto b0 = static_cast<unsigned char>(s_[pos_]);
  // The high bits of the first byte give the length; 0 marks a byte that cannot start a character.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos_ + len > s_.size()) {
    ++pos_;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s_[pos_ + i]);
    if ((b & 0xC0) != 0x80) {
      // Only the first byte is skipped, so the byte that broke the sequence is read again: C3
      // followed by "a" gives U+FFFD, then a.
      ++pos_;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos_ += len;
  return cp;
}

// The name after a backslash at pos_ (which is past the backslash): letters, or one
// other character.
std::string Parser::ReadCommandName() {
  const std::size_t start = pos_;
  if (AtEnd()) return "";
  if (IsLetter(s_[pos_])) {
    while (!AtEnd() && IsLetter(s_[pos_])) ++pos_;
    // Only operatorname takes a star into its name; after other names the star stays in the text
    // as a character.
    if (!AtEnd() && s_[pos_] == '*' && s_.compare(start, pos_ - start, "operatorname") == 0) ++pos_;
  } else {
    // Moves over a whole code point, so a multi-byte character after the backslash is not split.
    NextCodepoint();
  }
  return s_.substr(start, pos_ - start);
}

// Keeps the offending source in the node and files the note separately in errors_, which Run hands
// out at the end.
Node Parser::ErrorNode(std::string source, std::string note) {
  Node n;
  n.kind = Node::Kind::Error;
  n.text = std::move(source);
  errors_.push_back(std::move(note));
  return n;
}

// Parses atoms into `out` until the list ends; tells what ended it.
Stop Parser::ParseList(NodeList& out, bool inBraces, bool cells) {
  // Checked before counting up, so the early return leaves depth_ balanced. ParseArgument counts
  // on the same depth_ for commands without braces.
  if (depth_ >= kMaxDepth) return SkipTooDeep(out, inBraces);
  ++depth_;
  const Stop stop = ParseListBody(out, inBraces, cells);
  --depth_;
  return stop;
}

Stop Parser::SkipTooDeep(NodeList& out, bool inBraces) {
  // Keep the rest of this group as text, braces balanced, so nothing is lost.
  const std::size_t start = pos_;
  int level = 0;
  while (!AtEnd()) {
    const char c = s_[pos_];
    if (c == '\\') {
      // A backslash pair is stepped over whole, so \{ and \} do not change the level; min stops a
      // final lone backslash from running past the end.
      pos_ = std::min(s_.size(), pos_ + 2);
      continue;
    }
    if (c == '{') ++level;
    if (c == '}') {
      if (level == 0 && inBraces) break;
      --level;
    }
    ++pos_;
  }
  if (pos_ > start) {
    out.push_back(ErrorNode(s_.substr(start, pos_ - start), "嵌套太深"));
  } else {
    errors_.push_back("嵌套太深");
  }
  // Takes the closing brace as ParseListBody does, so the caller continues after the group. With
  // "a{b}c}d" the kept text is "a{b}c" and reading resumes at d.
  if (inBraces && !AtEnd()) {
    ++pos_;
    return Stop::Brace;
  }
  return Stop::End;
}

Stop Parser::ParseListBody(NodeList& out, bool inBraces, bool cells) {
  for (;;) {
    SkipSpaces();
    if (AtEnd()) {
      if (inBraces) errors_.push_back("缺少右花括号 }");
      return Stop::End;
    }
    const char c = s_[pos_];
    if (c == '}') {
      ++pos_;
      if (inBraces) return Stop::Brace;
      out.push_back(ErrorNode("}", "多余的右花括号 }"));
      continue;
    }
    if (c == '&') {
      ++pos_;
      if (cells) return Stop::Cell;
      out.push_back(ErrorNode("&", "& 只能用在矩阵或对齐环境中"));
      continue;
    }
    if (c == '^' || c == '_') {
      ++pos_;
      AttachScript(out, c == '^');
      continue;
    }
    if (c == '\'') {
      ++pos_;
      AttachPrime(out);
      continue;
    }
    if (c == '\\') {
      const std::size_t start = pos_;
      ++pos_;
      const std::string name = ReadCommandName();
      if (name == "\\") {
        // The gap is consumed before cells is looked at, so [4pt] does not turn up as text when
        // the break is ignored.
        SkipRowGap();
        if (cells) return Stop::Row;
        continue;  // a line break inside a group has no line to break
      }
      // lastCommand_ tells the caller which command stopped the list. With no \left open, both
      // names fall through to the error case below.
      if ((name == "right" || name == "middle") && leftDepth_ > 0) {
        lastCommand_ = name;
        return name == "right" ? Stop::Right : Stop::Middle;
      }
      if (name == "end" && envDepth_ > 0) {
        lastCommand_ = name;
        return Stop::EndEnv;
      }
      if (name == "right" || name == "middle" || name == "end") {
        std::string ignored;
        // Reads the environment name as well, so the error node quotes the whole \end{...} and the
        // name is not parsed as a group.
        if (name == "end") ReadRawGroup(ignored);
        out.push_back(ErrorNode(s_.substr(start, pos_ - start), "多余的 \\" + name));
        continue;
      }
      ParseCommand(out, name, start);
      continue;
    }
    if (c == '{') {
      ++pos_;
      Node group;
      group.kind = Node::Kind::Group;
      ParseGroup(group.body);
      out.push_back(std::move(group));
      continue;
    }
    if (c == '~') {
      ++pos_;
      out.push_back(SpaceNode(0.333));
      continue;
    }
    // NextCodepoint takes at least one byte even from broken UTF-8, so the loop moves on.
    out.push_back(CharacterNode(NextCodepoint()));
  }
}

// \\[4pt]: the extra space is read and kept by the caller through lastGap_.
void Parser::SkipRowGap() {
  lastGap_ = 0;
  const std::size_t save = pos_;
  SkipSpaces();
  if (AtEnd() || s_[pos_] != '[') {
    pos_ = save;
    return;
  }
  const std::size_t close = s_.find(']', pos_);
  if (close == std::string::npos) {
    // Without a closing bracket the cursor goes back, and the [ is read as an ordinary character.
    pos_ = save;
    return;
  }
  lastGap_ = ParseLength(s_.substr(pos_ + 1, close - pos_ - 1));
  pos_ = close + 1;
}

// Reads an optional minus, digits with a decimal point, and a unit that must match exactly: "4pt"
// gives 0.4 and "-1.5em" gives -1.5. An unknown or absent unit gives 0. The cap of 10 em applies
// before the sign, so it limits negative gaps too.
double Parser::ParseLength(const std::string& text) {
  double value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') negative = true, ++i;
  double scale = 1;
  bool fraction = false;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      fraction = true;
      continue;
    }
    if (fraction) {
      scale /= 10;
      value += (text[i] - '0') * scale;
    } else {
      value = value * 10 + (text[i] - '0');
    }
  }
  const std::string unit = text.substr(i);
  double em = unit == "em"   ? value
              : unit == "ex" ? value * 0.431
              : unit == "pt" ? value / 10
              : unit == "mm" ? value * 0.2845
              : unit == "cm" ? value * 2.845
              : unit == "mu" ? value / 18
                             : 0;
  if (em > 10) em = 10;  // a gap is a gap, not a page
  return negative ? -em : em;
}

Node Parser::SpaceNode(double em) {
  Node n;
  n.kind = Node::Kind::Space;
  n.amount = em;
  return n;
}

Node Parser::SymbolNode(char32_t cp, MathFont font, AtomClass cls) {
  Node n;
  n.kind = Node::Kind::Symbol;
  n.codepoint = cp;
  n.font = font;
  n.cls = cls;
  return n;
}

// A letter, digit or other character typed as itself, in the font of the command around it.
Node Parser::CharacterNode(char32_t cp) {
  const bool upper = cp >= 'A' && cp <= 'Z';
  const bool letter = upper || (cp >= 'a' && cp <= 'z');
  const bool digit = cp >= '0' && cp <= '9';
  if (letter || digit) {
    MathFont font = digit ? MathFont::MainRegular : MathFont::MathItalic;
    switch (variant_) {
      case Variant::Normal: break;
      case Variant::Roman: font = MathFont::MainRegular; break;
      case Variant::Bold: font = MathFont::MainBold; break;
      case Variant::Italic: font = digit ? MathFont::MainItalic : MathFont::MainItalic; break;
      // This alphabet and the calligraphic one change capitals only; small letters and digits keep
      // the font chosen above.
      case Variant::BlackboardBold: font = upper ? MathFont::AmsRegular : font; break;
      case Variant::Calligraphic: font = upper ? MathFont::CaligraphicRegular : font; break;
      case Variant::BoldSymbol: font = digit ? MathFont::MainBold : MathFont::MathBoldItalic; break;
    }
    return SymbolNode(cp, font, AtomClass::Ord);
  }
  if (const SymbolInfo* info = FindSymbolByCodepoint(cp)) {
    // The fonts draw minus, asterisk and the centred dot at these code points.
    const char32_t drawn = cp == '-' ? 0x2212 : cp == '*' ? 0x2217 : cp == 0xB7 ? 0x22C5 : cp;
    Node n = SymbolNode(drawn, info->font, info->cls);
    // A typed U+2260 is stored as a negated equals sign, the same form the symbol table gives
    // \neq.
    if (cp == 0x2260) {
      n.codepoint = '=';
      n.negated = true;
    }
    return n;
  }
  // Typed small Greek letters are slanted like their commands, and either bold variant makes them
  // bold italic. What is left is set upright as an ordinary atom.
  const bool greekLower = cp >= 0x3B1 && cp <= 0x3C9;
  return SymbolNode(
      cp,
      greekLower ? (variant_ == Variant::Bold || variant_ == Variant::BoldSymbol ? MathFont::MathBoldItalic
                                                                                 : MathFont::MathItalic)
                 : MathFont::MainRegular,
      AtomClass::Ord);
}

// The argument of a command: a braced group, one command, or one character.
NodeList Parser::ParseArgument(const std::string& command) {
  NodeList arg;
  SkipSpaces();
  if (AtEnd() || s_[pos_] == '}' || s_[pos_] == '&') {
    // The } or & is not consumed, so the enclosing list still sees it and can end there.
    errors_.push_back("\\" + command + " 缺少参数");
    return arg;
  }
  if (s_[pos_] == '{') {
    ++pos_;
    ParseGroup(arg);
    return arg;
  }
  if (s_[pos_] == '\\') {
    const std::size_t start = pos_;
    ++pos_;
    const std::string name = ReadCommandName();
    if (name == "right" || name == "middle" || name == "end" || name == "\\") {
      // Goes back to the backslash: in "\left( x^\right)" the \right must still reach the list
      // that it closes.
      pos_ = start;
      errors_.push_back("\\" + command + " 缺少参数");
      return arg;
    }
    // A chain of commands taking each other as arguments recurses without passing through
    // ParseList, so it is counted here.
    ++depth_;
    if (depth_ < kMaxDepth) {
      ParseCommand(arg, name, start);
    } else {
      arg.push_back(ErrorNode(s_.substr(start, pos_ - start), "嵌套太深"));
    }
    --depth_;
    return arg;
  }
  if (s_[pos_] == '^' || s_[pos_] == '_') {
    errors_.push_back("\\" + command + " 缺少参数");
    return arg;
  }
  // One character only: in x^10 the superscript is 1, and the 0 remains for the list.
  arg.push_back(CharacterNode(NextCodepoint()));
  return arg;
}

// Raw text of a braced argument (for \text and environment names), braces balanced.
bool Parser::ReadRawGroup(std::string& text) {
  SkipSpaces();
  // False means no brace was found, and text is left as it was. An unclosed group returns true
  // with the rest of the input and an error note.
  if (AtEnd() || s_[pos_] != '{') return false;
  int level = 0;
  const std::size_t start = ++pos_;
  while (!AtEnd()) {
    const char c = s_[pos_];
    if (c == '\\' && pos_ + 1 < s_.size()) {
      pos_ += 2;
      continue;
    }
    if (c == '{') ++level;
    if (c == '}') {
      if (level == 0) {
        text = s_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      --level;
    }
    ++pos_;
  }
  text = s_.substr(start);
  errors_.push_back("缺少右花括号 }");
  return true;
}

void Parser::AttachScript(NodeList& out, bool sup) {
  const std::string what = sup ? "^" : "_";
  NodeList arg = ParseArgument(what);
  Node* target = nullptr;
  // In x_i^2 the first script wraps x in a Scripts node and the second fills that node's free
  // slot. In x^2^3 the slot is taken, so a note is filed and 3 goes to a new node with no nucleus.
  if (!out.empty() && out.back().kind == Node::Kind::Scripts &&
      !(sup ? out.back().hasSup : out.back().hasSub)) {
    target = &out.back();
  } else {
    if (!out.empty() && out.back().kind == Node::Kind::Scripts) {
      errors_.push_back(sup ? "重复的上标" : "重复的下标");
    }
    Node scripts;
    scripts.kind = Node::Kind::Scripts;
    const bool canCarry = !out.empty() && out.back().kind != Node::Kind::Scripts &&
                          out.back().kind != Node::Kind::Space && out.back().kind != Node::Kind::StyleSwitch;
    if (canCarry) {
      scripts.body.push_back(std::move(out.back()));
      out.pop_back();
    }
    out.push_back(std::move(scripts));
    // Taken after push_back, which may move the elements of out.
    target = &out.back();
  }
  if (sup) {
    target->hasSup = true;
    target->sup = std::move(arg);
  } else {
    target->hasSub = true;
    target->sub = std::move(arg);
  }
}

// x'' is x^{\prime\prime}; primes join a superscript that follows them.
void Parser::AttachPrime(NodeList& out) {
  NodeList primes;
  primes.push_back(SymbolNode(0x2032, MathFont::MainRegular, AtomClass::Ord));
  while (!AtEnd() && s_[pos_] == '\'') {
    ++pos_;
    primes.push_back(SymbolNode(0x2032, MathFont::MainRegular, AtomClass::Ord));
  }
  Node* target;
  // Primes can fill the free superscript of x_i, and a subscript after x' finds the same node
  // through AttachScript.
  if (!out.empty() && out.back().kind == Node::Kind::Scripts && !out.back().hasSup) {
    target = &out.back();
  } else {
    Node scripts;
    scripts.kind = Node::Kind::Scripts;
    if (!out.empty() && out.back().kind != Node::Kind::Scripts && out.back().kind != Node::Kind::Space) {
      scripts.body.push_back(std::move(out.back()));
      out.pop_back();
    }
    out.push_back(std::move(scripts));
    target = &out.back();
  }
  target->hasSup = true;
  SkipSpaces();
  if (!AtEnd() && s_[pos_] == '^') {
    ++pos_;
    // ParseArgument fills a list of its own and leaves out alone, so target stays valid. x'^2 ends
    // with the superscript made of a prime and then 2.
    NodeList more = ParseArgument("^");
    for (Node& n : more) primes.push_back(std::move(n));
  }
  target->sup = std::move(primes);
}

// The parser only refers to tex, which outlives it because Run finishes within this expression.
ParseResult ParseTex(const std::string& tex) { return Parser(tex).Run(); }

}  // namespace ks::math
