#pragma once

// The TeX reader behind ParseTex: one pass over the formula with a cursor, kept apart in
// files by what it reads (the list of atoms, commands, \left…\right and environments).

#include <cstddef>
#include <string>
#include <vector>

#include "math/math_nodes.h"

namespace ks::math {

// Nesting deeper than this is kept as text: no model writes it, and it keeps a hostile
// formula from exhausting the stack.
constexpr int kMaxDepth = 48;

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What ended a list: the end of the text, a closing brace, a cell or row break, or one of
// \right, \middle, \end.
enum class Stop { End, Brace, Cell, Row, Right, Middle, EndEnv };

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}
  ParseResult Run();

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
  // The extra space of the last \\[gap] read, in em.
  double lastGap_ = 0;

  bool AtEnd() const { return pos_ >= s_.size(); }

  // Reading characters and tokens.
  void SkipSpaces();
  char32_t NextCodepoint();
  std::string ReadCommandName();
  bool ReadRawGroup(std::string& text);
  void SkipRowGap();
  static double ParseLength(const std::string& text);

  // Lists, groups and arguments.
  Stop ParseList(NodeList& out, bool inBraces, bool cells);
  void ParseGroup(NodeList& out);
  Stop SkipTooDeep(NodeList& out, bool inBraces);
  Stop ParseListBody(NodeList& out, bool inBraces, bool cells);
  NodeList ParseArgument(const std::string& command);
  void AttachScript(NodeList& out, bool sup);
  void AttachPrime(NodeList& out);

  // Nodes.
  Node ErrorNode(std::string source, std::string note);
  static Node SpaceNode(double em);
  Node SymbolNode(char32_t cp, MathFont font, AtomClass cls);
  Node CharacterNode(char32_t cp);

  // Commands (math_commands.cpp) and structures (math_environments.cpp).
  void ParseCommand(NodeList& out, const std::string& name, std::size_t start);
  static std::string PlainText(const std::string& raw);
  bool ReadDelimiter(const std::string& command, char32_t& cp, std::string& source);
  void ParseLeftRight(NodeList& out, std::size_t start);
  void ParseEnvironment(NodeList& out, std::size_t start);
};

}  // namespace ks::math
