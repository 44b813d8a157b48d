/*
 * Turns one backslash command into nodes at the end of the list being built. Symbols and operators
 * are looked up in tables first, then the name goes through a series of tests, and the branch that
 * takes it returns. A name that nothing takes ends as an error node with its source, so it stays
 * visible. Arguments are read from the parser's current position, which makes the order of the
 * reads part of the syntax.
 */
#include <string>
#include <string_view>

#include "math/math_parser.h"
#include "math/math_symbols.h"

namespace ks::math {

// `start` must lie at or before pos_: error nodes quote the source between the two.
void Parser::ParseCommand(NodeList& out, const std::string& name, std::size_t start) {
  if (const SymbolInfo* info = FindSymbolCommand(name)) {
    Node n = SymbolNode(info->codepoint, info->font, info->cls);
    n.negated = info->negated;
    const bool greekLower = info->codepoint >= 0x3B1 && info->codepoint <= 0x3F5;
    const bool greekUpper = info->codepoint >= 0x391 && info->codepoint <= 0x3A9;
    // Bold replaces the table's font for Greek letters only: 0x3B1 gets the bold italic font and
    // 0x393 the upright bold one. Other symbols keep the font of their table entry.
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
    // Changes the node already in the list, so the command has to come right after its operator.
    if (!out.empty() && out.back().kind == Node::Kind::BigOp) {
      out.back().limits = name == "limits" ? 1 : -1;
    }
    return;  // after anything else TeX would complain; nothing is lost by ignoring it
  }
  if (name == "operatorname" || name == "operatorname*") {
    std::string text;
    // The name is read raw, so its letters do not become separate math symbols.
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
    // The numerator must be read before the denominator, hence two separate statements.
    n.body = ParseArgument(name);
    n.second = ParseArgument(name);
    n.bar = name.find("binom") == std::string::npos;
    if (!n.bar) n.left = {'('}, n.right = {')'};
    // The first letter is enough here, as only the names listed above get this far: "dfrac" and
    // "dbinom" are forced to display style (0), "tfrac" and "tbinom" to text style (2). Plain
    // "frac" and "binom" force nothing.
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
      // Without a closing bracket nothing is consumed, and the "[" is left for ParseArgument.
      if (close != std::string::npos) {
        // The index is its own small formula.
        const std::string index = s_.substr(pos_ + 1, close - pos_ - 1);
        // Moves on before the depth test, so the radicand is still read when the index is nested
        // too deeply.
        pos_ = close + 1;
        if (depth_ < kMaxDepth) {
          Parser inner(index);
          // The inner parser is a new object, so the depth is handed on; otherwise indices inside
          // indices would escape the limit. Its errors are moved over below for the same reason:
          // they would vanish with it.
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
    n.font = name == "textbf"   ? MathFont::MainBold
             : name == "textit" ? MathFont::MainItalic
                                : MathFont::MainRegular;
    n.text = PlainText(text);
    out.push_back(std::move(n));
    return;
  }
  // The value -1 is no real variant and means that the name is not a font command, so the tests go
  // on.
  const Variant v = name == "mathrm" || name == "mathsf" || name == "mathtt" || name == "rm" ? Variant::Roman
                    : name == "mathbf" || name == "bf"                                       ? Variant::Bold
                    : name == "mathit" || name == "it"                                       ? Variant::Italic
                    : name == "mathbb"                       ? Variant::BlackboardBold
                    : name == "mathcal" || name == "mathscr" ? Variant::Calligraphic
                    : name == "boldsymbol" || name == "bm"   ? Variant::BoldSymbol
                    : name == "mathnormal"                   ? Variant::Normal
                                                             : static_cast<Variant>(-1);
  if (v != static_cast<Variant>(-1)) {
    // The variant holds while the argument is parsed and is then put back, so nested commands
    // work: in \mathbf{a \mathit{b} c} the c is bold again.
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
  // Widths are in em, with 18 math units to the em: a thin space is 3/18, about 0.167. The value
  // 99 means that the name is not a spacing command.
  const double space = name == "," || name == "thinspace"                 ? 3.0 / 18
                       : name == ":" || name == ">" || name == "medspace" ? 4.0 / 18
                       : name == ";" || name == "thickspace"              ? 5.0 / 18
                       : name == "!" || name == "negthinspace"            ? -3.0 / 18
                       : name == "quad"                                   ? 1.0
                       : name == "qquad"                                  ? 2.0
                       : name == " " || name == "space"                   ? 0.333
                       : name == "enspace"                                ? 0.5
                                                                          : 99;
  if (space != 99) {
    out.push_back(SpaceNode(space));
    return;
  }
  if (name == "displaystyle" || name == "textstyle" || name == "scriptstyle" || name == "scriptscriptstyle") {
    Node n;
    n.kind = Node::Kind::StyleSwitch;
    // The numbers are even because the odd ones between them are the cramped forms. Both script
    // styles begin with "s", so they need the full name.
    n.style = name[0] == 'd' ? 0 : name[0] == 't' ? 2 : name == "scriptstyle" ? 4 : 6;
    out.push_back(std::move(n));
    return;
  }
  if (name == "not") {
    NodeList arg = ParseArgument(name);
    // The stroke can only be put on a single symbol. Any other argument is passed on without it,
    // so its content is not lost.
    if (arg.size() == 1 && arg[0].kind == Node::Kind::Symbol) {
      arg[0].negated = true;
      out.push_back(std::move(arg[0]));
    } else {
      for (Node& n : arg) out.push_back(std::move(n));
    }
    return;
  }
  if (name.rfind("big", 0) == 0 || name.rfind("Big", 0) == 0) {
    // The base runs up to the last "g": "Biggl" splits into "Bigg", size 4, and side "l". A name
    // such as "bigx" leaves the side "x", is not taken here and ends as an unknown command.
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
        // Relies on Size1 to Size4 following one another in MathFont: size 3 gives Size1 + 2,
        // which is Size3.
        n.font = static_cast<MathFont>(static_cast<int>(MathFont::Size1) + size - 1);
        // The side sets the atom class and with it the spacing; without a side letter the
        // delimiter is an ordinary atom.
        n.cls = side == "l"   ? AtomClass::Open
                : side == "r" ? AtomClass::Close
                : side == "m" ? AtomClass::Rel
                              : AtomClass::Ord;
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
std::string Parser::PlainText(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() &&
        std::string_view("{}$%&_#\\ ").find(raw[i + 1]) != std::string_view::npos) {
      // The increment steps onto the escaped character, so it is not looked at again. "a\_b" gives
      // "a_b", while a double backslash becomes a space.
      out += raw[++i] == '\\' ? ' ' : raw[i];
      continue;
    }
    // Braces without a backslash only group and are dropped. A backslash before a character
    // outside the set above is kept as text.
    if (raw[i] == '{' || raw[i] == '}') continue;
    out += raw[i];
  }
  return out;
}

}  // namespace ks::math
