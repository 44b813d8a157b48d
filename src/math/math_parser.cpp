#include <cstdint>
#include <string>
#include <string_view>

#include "math/math_nodes.h"
#include "math/math_symbols.h"

namespace ks::math {

namespace {

// Nesting deeper than this is kept as text: no model writes it, and it keeps a hostile
// formula from exhausting the stack.
constexpr int kMaxDepth = 48;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What ended a list: the end of the text, a closing brace, a cell or row break, or one of
// \right, \middle, \end.
enum class Stop { End, Brace, Cell, Row, Right, Middle, EndEnv };

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  ParseResult Run() {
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
      if (!rows.empty() && rows.back().size() == 1 && rows.back()[0].empty() && rows.size() > 1) rows.pop_back();
      array.rows = std::move(rows);
      array.rowGaps.assign(array.rows.size(), 0.0);
      result.list.push_back(std::move(array));
    }
    result.errors = std::move(errors_);
    return result;
  }

 private:
  const std::string& s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  Variant variant_ = Variant::Normal;
  std::vector<std::string> errors_;
  std::string lastCommand_;  // the name of \right, \middle or \end that stopped a list

  // How many \left and environments are open around the list being read: only then do
  // \right, \middle and \end end it.
  int leftDepth_ = 0;
  int envDepth_ = 0;

  bool AtEnd() const { return pos_ >= s_.size(); }

  // A braced group: \right or \end inside it cannot close what is open outside it.
  void ParseGroup(NodeList& out) {
    const int left = leftDepth_;
    const int env = envDepth_;
    leftDepth_ = envDepth_ = 0;
    ParseList(out, true, false);
    leftDepth_ = left;
    envDepth_ = env;
  }

  void SkipSpaces() {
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
  char32_t NextCodepoint() {
    const auto b0 = static_cast<unsigned char>(s_[pos_]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos_ + len > s_.size()) {
      ++pos_;
      return 0xFFFD;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(s_[pos_ + i]);
      if ((b & 0xC0) != 0x80) {
        ++pos_;
        return 0xFFFD;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    pos_ += len;
    return cp;
  }

  // The name after a backslash at pos_ (which is past the backslash): letters, or one
  // other character.
  std::string ReadCommandName() {
    const std::size_t start = pos_;
    if (AtEnd()) return "";
    if (IsLetter(s_[pos_])) {
      while (!AtEnd() && IsLetter(s_[pos_])) ++pos_;
      if (!AtEnd() && s_[pos_] == '*' && s_.compare(start, pos_ - start, "operatorname") == 0) ++pos_;
    } else {
      NextCodepoint();
    }
    return s_.substr(start, pos_ - start);
  }

  Node ErrorNode(std::string source, std::string note) {
    Node n;
    n.kind = Node::Kind::Error;
    n.text = std::move(source);
    errors_.push_back(std::move(note));
    return n;
  }

  // Parses atoms into `out` until the list ends; tells what ended it.
  Stop ParseList(NodeList& out, bool inBraces, bool cells) {
    if (depth_ >= kMaxDepth) return SkipTooDeep(out, inBraces);
    ++depth_;
    const Stop stop = ParseListBody(out, inBraces, cells);
    --depth_;
    return stop;
  }

  Stop SkipTooDeep(NodeList& out, bool inBraces) {
    // Keep the rest of this group as text, braces balanced, so nothing is lost.
    const std::size_t start = pos_;
    int level = 0;
    while (!AtEnd()) {
      const char c = s_[pos_];
      if (c == '\\') {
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
    if (inBraces && !AtEnd()) {
      ++pos_;
      return Stop::Brace;
    }
    return Stop::End;
  }

  Stop ParseListBody(NodeList& out, bool inBraces, bool cells) {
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
          SkipRowGap();
          if (cells) return Stop::Row;
          continue;  // a line break inside a group has no line to break
        }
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
      out.push_back(CharacterNode(NextCodepoint()));
    }
  }

  // \\[4pt]: the extra space is read and kept by the caller through lastGap_.
  double lastGap_ = 0;
  void SkipRowGap() {
    lastGap_ = 0;
    const std::size_t save = pos_;
    SkipSpaces();
    if (AtEnd() || s_[pos_] != '[') {
      pos_ = save;
      return;
    }
    const std::size_t close = s_.find(']', pos_);
    if (close == std::string::npos) {
      pos_ = save;
      return;
    }
    lastGap_ = ParseLength(s_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
  }

  static double ParseLength(const std::string& text) {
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
    double em = unit == "em" ? value : unit == "ex" ? value * 0.431 : unit == "pt" ? value / 10
              : unit == "mm" ? value * 0.2845 : unit == "cm" ? value * 2.845 : unit == "mu" ? value / 18 : 0;
    if (em > 10) em = 10;  // a gap is a gap, not a page
    return negative ? -em : em;
  }

  static Node SpaceNode(double em) {
    Node n;
    n.kind = Node::Kind::Space;
    n.amount = em;
    return n;
  }

  Node SymbolNode(char32_t cp, MathFont font, AtomClass cls) {
    Node n;
    n.kind = Node::Kind::Symbol;
    n.codepoint = cp;
    n.font = font;
    n.cls = cls;
    return n;
  }

  // A letter, digit or other character typed as itself, in the font of the command around it.
  Node CharacterNode(char32_t cp) {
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
      if (cp == 0x2260) {
        n.codepoint = '=';
        n.negated = true;
      }
      return n;
    }
    const bool greekLower = cp >= 0x3B1 && cp <= 0x3C9;
    return SymbolNode(cp, greekLower ? (variant_ == Variant::Bold || variant_ == Variant::BoldSymbol
                                            ? MathFont::MathBoldItalic : MathFont::MathItalic)
                                     : MathFont::MainRegular,
                      AtomClass::Ord);
  }

  // The argument of a command: a braced group, one command, or one character.
  NodeList ParseArgument(const std::string& command) {
    NodeList arg;
    SkipSpaces();
    if (AtEnd() || s_[pos_] == '}' || s_[pos_] == '&') {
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
        pos_ = start;
        errors_.push_back("\\" + command + " 缺少参数");
        return arg;
      }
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
    arg.push_back(CharacterNode(NextCodepoint()));
    return arg;
  }

  // Raw text of a braced argument (for \text and environment names), braces balanced.
  bool ReadRawGroup(std::string& text) {
    SkipSpaces();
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

  void AttachScript(NodeList& out, bool sup) {
    const std::string what = sup ? "^" : "_";
    NodeList arg = ParseArgument(what);
    Node* target = nullptr;
    if (!out.empty() && out.back().kind == Node::Kind::Scripts && !(sup ? out.back().hasSup : out.back().hasSub)) {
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
  void AttachPrime(NodeList& out) {
    NodeList primes;
    primes.push_back(SymbolNode(0x2032, MathFont::MainRegular, AtomClass::Ord));
    while (!AtEnd() && s_[pos_] == '\'') {
      ++pos_;
      primes.push_back(SymbolNode(0x2032, MathFont::MainRegular, AtomClass::Ord));
    }
    Node* target;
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
      NodeList more = ParseArgument("^");
      for (Node& n : more) primes.push_back(std::move(n));
    }
    target->sup = std::move(primes);
  }

  bool ReadDelimiter(const std::string& command, char32_t& cp, std::string& source) {
    SkipSpaces();
    const std::size_t start = pos_;
    if (AtEnd()) {
      source.clear();
      return false;
    }
    bool ok;
    if (s_[pos_] == '\\') {
      ++pos_;
      const std::string name = ReadCommandName();
      ok = FindDelimiter(name, true, cp);
    } else {
      NextCodepoint();
      ok = FindDelimiter(s_.substr(start, pos_ - start), false, cp);
    }
    source = s_.substr(start, pos_ - start);
    (void)command;
    return ok;
  }

  void ParseLeftRight(NodeList& out, std::size_t start) {
    Node lr;
    lr.kind = Node::Kind::LeftRight;
    lr.cls = AtomClass::Inner;
    char32_t cp = 0;
    std::string source;
    if (!ReadDelimiter("left", cp, source)) {
      out.push_back(ErrorNode(s_.substr(start, pos_ - start), "\\left 后面不是定界符"));
      return;
    }
    lr.delims.push_back({cp});
    lr.rows.emplace_back(1);
    ++leftDepth_;
    const int env = envDepth_;
    envDepth_ = 0;
    for (;;) {
      const Stop stop = ParseList(lr.rows[0].back(), false, false);
      if (stop == Stop::Middle || stop == Stop::Right) {
        char32_t d = 0;
        const std::size_t at = pos_;
        if (!ReadDelimiter(lastCommand_, d, source)) {
          errors_.push_back("\\" + lastCommand_ + " 后面不是定界符");
          pos_ = at;
          d = 0;
        }
        lr.delims.push_back({d});
        if (stop == Stop::Right) break;
        lr.rows[0].emplace_back();
        continue;
      }
      // The text ended before \right: close with an empty delimiter.
      errors_.push_back("\\left 缺少配对的 \\right");
      lr.delims.push_back({0});
      break;
    }
    --leftDepth_;
    envDepth_ = env;
    out.push_back(std::move(lr));
  }

  void ParseEnvironment(NodeList& out, std::size_t start) {
    std::string name;
    if (!ReadRawGroup(name)) {
      out.push_back(ErrorNode(s_.substr(start, pos_ - start), "\\begin 缺少环境名"));
      return;
    }
    Node array;
    array.kind = Node::Kind::Array;
    char32_t left = 0, right = 0;
    if (name == "matrix" || name == "smallmatrix" || name == "array") {
      array.env = Node::Env::Matrix;
    } else if (name == "pmatrix") {
      array.env = Node::Env::Matrix, left = '(', right = ')';
    } else if (name == "bmatrix") {
      array.env = Node::Env::Matrix, left = '[', right = ']';
    } else if (name == "Bmatrix") {
      array.env = Node::Env::Matrix, left = '{', right = '}';
    } else if (name == "vmatrix") {
      array.env = Node::Env::Matrix, left = 0x2223, right = 0x2223;
    } else if (name == "Vmatrix") {
      array.env = Node::Env::Matrix, left = 0x2225, right = 0x2225;
    } else if (name == "cases") {
      array.env = Node::Env::Cases;  // the array sets its own brace
    } else if (name == "aligned" || name == "align" || name == "align*" || name == "split" ||
               name == "alignat" || name == "alignedat" || name == "eqnarray" || name == "eqnarray*") {
      array.env = Node::Env::Aligned;
    } else if (name == "gathered" || name == "gather" || name == "gather*" || name == "equation" ||
               name == "equation*") {
      array.env = Node::Env::Gathered;
    } else {
      out.push_back(ErrorNode(s_.substr(start, pos_ - start), "未知的环境 " + name));
      return;
    }
    if (name == "array" || name == "alignat" || name == "alignedat") {
      std::string spec;
      ReadRawGroup(spec);  // column letters: every column is centred here
    }
    array.rows.emplace_back(1);
    array.rowGaps.push_back(0);
    ++envDepth_;
    const int savedLeftDepth = leftDepth_;
    leftDepth_ = 0;
    for (;;) {
      const Stop stop = ParseList(array.rows.back().back(), false, true);
      if (stop == Stop::Cell) {
        array.rows.back().emplace_back();
      } else if (stop == Stop::Row) {
        array.rowGaps.back() = lastGap_;
        array.rows.emplace_back(1);
        array.rowGaps.push_back(0);
      } else if (stop == Stop::EndEnv) {
        std::string endName;
        ReadRawGroup(endName);
        if (endName != name) errors_.push_back("\\begin{" + name + "} 与 \\end{" + endName + "} 不配对");
        break;
      } else {
        errors_.push_back("\\begin{" + name + "} 缺少 \\end");
        break;
      }
    }
    --envDepth_;
    leftDepth_ = savedLeftDepth;
    // A trailing \\ leaves an empty last row that is no row at all.
    if (array.rows.size() > 1 && array.rows.back().size() == 1 && array.rows.back()[0].empty()) {
      array.rows.pop_back();
      array.rowGaps.pop_back();
    }
    if (left == 0 && right == 0) {
      out.push_back(std::move(array));
      return;
    }
    Node lr;
    lr.kind = Node::Kind::LeftRight;
    lr.cls = AtomClass::Inner;
    lr.delims = {{left}, {right}};
    lr.rows.emplace_back(1);
    lr.rows[0][0].push_back(std::move(array));
    out.push_back(std::move(lr));
  }

  void ParseCommand(NodeList& out, const std::string& name, std::size_t start) {
    if (const SymbolInfo* info = FindSymbolCommand(name)) {
      Node n = SymbolNode(info->codepoint, info->font, info->cls);
      n.negated = info->negated;
      const bool greekLower = info->codepoint >= 0x3B1 && info->codepoint <= 0x3F5;
      const bool greekUpper = info->codepoint >= 0x391 && info->codepoint <= 0x3A9;
      if ((variant_ == Variant::Bold || variant_ == Variant::BoldSymbol) && (greekLower || greekUpper)) {
        n.font = greekLower ? MathFont::MathBoldItalic : MathFont::MainBold;
      }
      out.push_back(std::move(n));
      return;
    }
    if (const BigOpInfo* op = FindBigOp(name)) {
      Node n;
      n.kind = Node::Kind::BigOp;
      n.cls = AtomClass::Op;
      n.codepoint = op->codepoint;
      n.limitsInDisplay = op->limits;
      out.push_back(std::move(n));
      return;
    }
    if (const NamedOpInfo* op = FindNamedOp(name)) {
      Node n;
      n.kind = Node::Kind::BigOp;
      n.cls = AtomClass::Op;
      n.text = std::string(op->text);
      n.limitsInDisplay = op->limits;
      out.push_back(std::move(n));
      return;
    }
    if (name == "limits" || name == "nolimits") {
      if (!out.empty() && out.back().kind == Node::Kind::BigOp) {
        out.back().limits = name == "limits" ? 1 : -1;
      }
      return;  // after anything else TeX would complain; nothing is lost by ignoring it
    }
    if (name == "operatorname" || name == "operatorname*") {
      std::string text;
      if (!ReadRawGroup(text)) {
        out.push_back(ErrorNode(s_.substr(start, pos_ - start), "\\operatorname 缺少参数"));
        return;
      }
      Node n;
      n.kind = Node::Kind::BigOp;
      n.cls = AtomClass::Op;
      n.text = PlainText(text);
      n.limitsInDisplay = name == "operatorname*";
      out.push_back(std::move(n));
      return;
    }
    if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "cfrac" || name == "binom" ||
        name == "dbinom" || name == "tbinom") {
      Node n;
      n.kind = Node::Kind::Fraction;
      n.body = ParseArgument(name);
      n.second = ParseArgument(name);
      n.bar = name.find("binom") == std::string::npos;
      if (!n.bar) n.left = {'('}, n.right = {')'};
      if (name[0] == 'd' || name == "cfrac") n.forcedStyle = 0;
      if (name[0] == 't') n.forcedStyle = 2;
      out.push_back(std::move(n));
      return;
    }
    if (name == "sqrt") {
      Node n;
      n.kind = Node::Kind::Radical;
      SkipSpaces();
      if (!AtEnd() && s_[pos_] == '[') {
        const std::size_t close = s_.find(']', pos_);
        if (close != std::string::npos) {
          // The index is its own small formula.
          const std::string index = s_.substr(pos_ + 1, close - pos_ - 1);
          pos_ = close + 1;
          if (depth_ < kMaxDepth) {
            Parser inner(index);
            inner.depth_ = depth_ + 1;
            ParseResult r = inner.Run();
            n.second = std::move(r.list);
            for (auto& e : r.errors) errors_.push_back(std::move(e));
          } else {
            n.second.push_back(ErrorNode(index, "嵌套太深"));
          }
        }
      }
      n.body = ParseArgument(name);
      out.push_back(std::move(n));
      return;
    }
    if (name == "left") {
      ParseLeftRight(out, start);
      return;
    }
    if (name == "begin") {
      ParseEnvironment(out, start);
      return;
    }
    if (name == "text" || name == "textrm" || name == "textbf" || name == "textit" || name == "mbox" ||
        name == "textnormal") {
      std::string text;
      if (!ReadRawGroup(text)) {
        out.push_back(ErrorNode(s_.substr(start, pos_ - start), "\\" + name + " 缺少参数"));
        return;
      }
      Node n;
      n.kind = Node::Kind::Text;
      n.font = name == "textbf" ? MathFont::MainBold : name == "textit" ? MathFont::MainItalic : MathFont::MainRegular;
      n.text = PlainText(text);
      out.push_back(std::move(n));
      return;
    }
    const Variant v = name == "mathrm" || name == "mathsf" || name == "mathtt" || name == "rm" ? Variant::Roman
                      : name == "mathbf" || name == "bf" ? Variant::Bold
                      : name == "mathit" || name == "it" ? Variant::Italic
                      : name == "mathbb" ? Variant::BlackboardBold
                      : name == "mathcal" || name == "mathscr" ? Variant::Calligraphic
                      : name == "boldsymbol" || name == "bm" ? Variant::BoldSymbol
                      : name == "mathnormal" ? Variant::Normal
                                             : static_cast<Variant>(-1);
    if (v != static_cast<Variant>(-1)) {
      const Variant saved = variant_;
      variant_ = v;
      Node group;
      group.kind = Node::Kind::Group;
      group.body = ParseArgument(name);
      variant_ = saved;
      out.push_back(std::move(group));
      return;
    }
    if (const AccentInfo* acc = FindAccent(name)) {
      Node n;
      n.kind = Node::Kind::Accent;
      n.codepoint = acc->codepoint;
      n.negated = acc->wide;  // reused: the accent grows with its base
      n.body = ParseArgument(name);
      out.push_back(std::move(n));
      return;
    }
    if (name == "overline" || name == "underline" || name == "overbrace" || name == "underbrace") {
      Node n;
      n.kind = Node::Kind::Accent;
      n.accent = name == "overline"    ? Node::AccentKind::Overline
                 : name == "underline" ? Node::AccentKind::Underline
                 : name == "overbrace" ? Node::AccentKind::Overbrace
                                       : Node::AccentKind::Underbrace;
      n.body = ParseArgument(name);
      out.push_back(std::move(n));
      return;
    }
    const double space = name == "," || name == "thinspace" ? 3.0 / 18
                         : name == ":" || name == ">" || name == "medspace" ? 4.0 / 18
                         : name == ";" || name == "thickspace" ? 5.0 / 18
                         : name == "!" || name == "negthinspace" ? -3.0 / 18
                         : name == "quad" ? 1.0
                         : name == "qquad" ? 2.0
                         : name == " " || name == "space" ? 0.333
                         : name == "enspace" ? 0.5
                                            : 99;
    if (space != 99) {
      out.push_back(SpaceNode(space));
      return;
    }
    if (name == "displaystyle" || name == "textstyle" || name == "scriptstyle" || name == "scriptscriptstyle") {
      Node n;
      n.kind = Node::Kind::StyleSwitch;
      n.style = name[0] == 'd' ? 0 : name[0] == 't' ? 2 : name == "scriptstyle" ? 4 : 6;
      out.push_back(std::move(n));
      return;
    }
    if (name == "not") {
      NodeList arg = ParseArgument(name);
      if (arg.size() == 1 && arg[0].kind == Node::Kind::Symbol) {
        arg[0].negated = true;
        out.push_back(std::move(arg[0]));
      } else {
        for (Node& n : arg) out.push_back(std::move(n));
      }
      return;
    }
    if (name.rfind("big", 0) == 0 || name.rfind("Big", 0) == 0) {
      const std::string base = name.substr(0, name.find_last_of("gG") + 1);
      const std::string side = name.substr(base.size());
      const int size = base == "big" ? 1 : base == "Big" ? 2 : base == "bigg" ? 3 : base == "Bigg" ? 4 : 0;
      if (size != 0 && (side.empty() || side == "l" || side == "r" || side == "m")) {
        char32_t cp = 0;
        std::string source;
        if (ReadDelimiter(name, cp, source)) {
          Node n;
          n.kind = Node::Kind::Symbol;
          n.codepoint = cp;
          n.font = static_cast<MathFont>(static_cast<int>(MathFont::Size1) + size - 1);
          n.cls = side == "l" ? AtomClass::Open : side == "r" ? AtomClass::Close
                  : side == "m" ? AtomClass::Rel : AtomClass::Ord;
          out.push_back(std::move(n));
          return;
        }
        out.push_back(ErrorNode(s_.substr(start, pos_ - start), "\\" + name + " 后面不是定界符"));
        return;
      }
    }
    out.push_back(ErrorNode(s_.substr(start, pos_ - start), "无法识别的命令 \\" + name));
  }

  // The text of \text{…} and \operatorname{…}: escaped characters lose their backslash.
  static std::string PlainText(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && std::string_view("{}$%&_#\\ ").find(raw[i + 1]) != std::string_view::npos) {
        out += raw[++i] == '\\' ? ' ' : raw[i];
        continue;
      }
      if (raw[i] == '{' || raw[i] == '}') continue;
      out += raw[i];
    }
    return out;
  }
};

}  // namespace

ParseResult ParseTex(const std::string& tex) { return Parser(tex).Run(); }

}  // namespace ks::math
