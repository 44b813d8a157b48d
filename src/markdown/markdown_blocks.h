#pragma once

#include <string>
#include <vector>

namespace ks {

// One block of a reply cut by SplitMarkdownBlocks: running Markdown text, fenced code or a
// pipe table. Plain value type; all text is UTF-8.
struct MdBlock {
  enum class Kind { Text = 0, Code = 1, Table = 2 };
  // How a table column's cells are aligned, from the colons of its delimiter cell.
  enum class Align { Default = 0, Left = 1, Center = 2, Right = 3 };

  Kind kind = Kind::Text;
  // Text: the source lines, each followed by a line feed. Code: the code lines joined by
  // line feeds, without a trailing one. Table: empty.
  std::string text;
  // Code: the canonical language tag, never empty. Other kinds: empty.
  std::string lang;
  // Code: whether the closing fence was seen. Other kinds: always true.
  bool closed = true;
  // Table: cells row by row, header first, delimiter row left out; rows may differ in
  // length. Other kinds: empty.
  std::vector<std::vector<std::string>> rows;
  // Table: the alignment of each column, in the order of the delimiter row's cells; empty
  // when that row has no colon. Other kinds: empty.
  std::vector<Align> aligns;
};

bool operator==(const MdBlock& a, const MdBlock& b);
inline bool operator!=(const MdBlock& a, const MdBlock& b) { return !(a == b); }

// Cuts Markdown into blocks in one pass over its lines. Only code fences (``` or ~~~) and
// pipe tables with a delimiter row are recognised; everything else stays in text blocks.
// Any prefix of a reply gives usable blocks: a fence that is not closed yet yields a code
// block that runs to the end of the text with closed == false.
std::vector<MdBlock> SplitMarkdownBlocks(const std::string& markdown);

// Splits one table line into trimmed cells: outer bars are dropped, "\|" is a literal bar.
std::vector<std::string> SplitTableCells(const std::string& line);

}  // namespace ks
