/*
 * Turns \left…\middle…\right and \begin…\end source into LeftRight and Array nodes appended to the
 * caller's list. Both parsers loop over ParseList, which fills the newest part or cell and returns
 * the Stop that decides whether to open another one or finish. leftDepth_ and envDepth_ count the
 * open constructs: each parser raises its own counter, zeroes the other for its contents and puts
 * both back at the end. Bad input does not end the parse; it becomes an Error node or a line in
 * errors_.
 */
#include <string>

#include "math/math_parser.h"
#include "math/math_symbols.h"

namespace ks::math {

// Reads one delimiter at pos_, either a backslash command or a single character. On failure the
// characters stay consumed, so a caller that wants them read again as content must put pos_ back
// itself.
bool Parser::ReadDelimiter(const std::string& command, char32_t& cp, std::string& source) {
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

// Keeps `delims` one longer than the parts in rows[0]: "\left( a \middle| b \right)" gives 3
// delimiters around 2 parts, the order in which Layout::LeftRight sets them.
void Parser::ParseLeftRight(NodeList& out, std::size_t start) {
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
        // The unreadable characters are given back and an empty delimiter stands in. After \middle
        // they become content of the next part; after \right they follow the finished construct.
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

void Parser::ParseEnvironment(NodeList& out, std::size_t start) {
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
    // Read and dropped, so that the argument does not end up as content of the first cell.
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
      // lastGap_ belongs to the row just ended, so it is stored before the next row's entry is
      // pushed.
      array.rowGaps.back() = lastGap_;
      array.rows.emplace_back(1);
      array.rowGaps.push_back(0);
    } else if (stop == Stop::EndEnv) {
      std::string endName;
      ReadRawGroup(endName);
      // A wrong name still closes this environment; the mismatch is only reported.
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
  // A fenced matrix becomes the only part of a LeftRight node, so its delimiters are sized to the
  // array like those of a written \left…\right.
  Node lr;
  lr.kind = Node::Kind::LeftRight;
  lr.cls = AtomClass::Inner;
  lr.delims = {{left}, {right}};
  lr.rows.emplace_back(1);
  lr.rows[0][0].push_back(std::move(array));
  out.push_back(std::move(lr));
}

}  // namespace ks::math
