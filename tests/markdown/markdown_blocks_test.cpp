/*
 * Checks how a Markdown reply is cut into text, code and table blocks, and how a table line is cut
 * into cells. The small builders make the expected blocks, which are compared whole, so a wrong
 * tag, open flag or alignment fails just as wrong text does. Since replies arrive in pieces, many
 * inputs stop halfway, and the tests fix what such a prefix must look like.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "markdown/markdown_blocks.h"

namespace ks {

// Readable failure output for block lists.
void PrintTo(const MdBlock& b, std::ostream* os) {
  // Indexed by the numeric value of the kind, so the names must stand in the enum's order, and a
  // new kind needs its name here too. GoogleTest finds this function through the namespace of
  // MdBlock, which is why it stands outside the unnamed namespace.
  static const char* const kKinds[] = {"Text", "Code", "Table"};
  *os << kKinds[static_cast<int>(b.kind)] << "{text=\"" << b.text << "\", lang=\"" << b.lang
      << "\", closed=" << b.closed << ", rows=[";
  for (const auto& row : b.rows) {
    *os << "(";
    for (const auto& cell : row) *os << "\"" << cell << "\" ";
    *os << ")";
  }
  *os << "], aligns=[";
  for (const auto a : b.aligns) *os << static_cast<int>(a) << " ";
  *os << "]}";
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Sets nothing but the text, so a text block from the splitter has to leave every other field at
// its default to compare equal.
MdBlock Text(const std::string& text) {
  MdBlock b;
  b.text = text;
  return b;
}

// Pass false for closed when the input ends before a closing fence; a fence that has just opened
// is expected as open code with empty text.
MdBlock Code(const std::string& code, const std::string& lang, bool closed = true) {
  MdBlock b;
  b.kind = MdBlock::Kind::Code;
  b.text = code;
  b.lang = lang;
  b.closed = closed;
  return b;
}

// Empty aligns is the expected form when no column names an alignment, not a list of defaults.
MdBlock Table(const Rows& rows, std::vector<MdBlock::Align> aligns = {}) {
  MdBlock b;
  b.kind = MdBlock::Kind::Table;
  b.rows = rows;
  b.aligns = std::move(aligns);
  return b;
}

// Text gets a line feed after each of its lines, and what follows the last line feed counts as a
// line too: "word" gives "word\n", but "word\n" gives "word\n\n". Code has no line feed added at
// its end. Text made of blank lines alone forms no block. A fence marker is exactly three
// characters, so in "````py" the fourth backtick lands in the tag, and either kind of marker
// closes the other.
TEST(SplitMarkdownBlocks, CutsTextCodeAndTables) {
  const struct {
    const char* name;
    std::string in;
    std::vector<MdBlock> out;
  } cases[] = {
      {"empty", "", {}},
      {"blank lines only", "\n  \n\t\n", {}},
      {"one word and a line feed", "word\n", {Text("word\n\n")}},
      {"no final line feed", "word", {Text("word\n")}},
      {"blank lines inside text are kept", "a\n\nb", {Text("a\n\nb\n")}},
      {"text, code, text",
       "para\n```py\nx = 1\nprint(x)\n```\nafter\n",
       {Text("para\n"), Code("x = 1\nprint(x)", "python"), Text("after\n\n")}},
      {"blank lines between blocks form no block",
       "para\n\n```js\nf()\n```\n\n\nend",
       {Text("para\n\n"), Code("f()", "javascript"), Text("\n\nend\n")}},
      {"backtick fence closed by tildes", "```\nx\n~~~\n", {Code("x", "text")}},
      {"tilde fence closed by backticks", "~~~sql\nSELECT 1\n```", {Code("SELECT 1", "sql")}},
      {"unclosed fence runs to the end",
       "intro\n```cpp\nint a;\n\nint b;",
       {Text("intro\n"), Code("int a;\n\nint b;", "cpp", false)}},
      {"fence as the very last line", "intro\n```", {Text("intro\n"), Code("", "text", false)}},
      {"fence with a final line feed", "```python\n", {Code("", "python", false)}},
      {"leading empty code lines are dropped", "```\n\n\nx\n```", {Code("x", "text")}},
      {"inner and trailing empty code lines stay", "```\na\n\nb\n\n```", {Code("a\n\nb\n", "text")}},
      {"code lines keep their indentation", "```\n  a\n\tb  \n```", {Code("  a\n\tb  ", "text")}},
      {"missing tag is detected", "```\n#include <x>\n```", {Code("#include <x>", "cpp")}},
      {"four backticks keep the extra one in the info", "````py\nx\n````", {Code("x", "`py")}},
      {"closing fence text is dropped", "```\nx\n``` trailing\ny", {Code("x", "text"), Text("y\n")}},
      {"no nesting: an inner fence closes",
       "```md\n```py\nx\n```",
       {Code("", "markdown"), Text("x\n"), Code("", "text", false)}},
      {"indented fence", "  ```js  \nf()\n  ```", {Code("f()", "javascript")}},
      {"two backticks are no fence", "``x``\n", {Text("``x``\n\n")}},
      {"table between text",
       "| a | b |\n|:-:|:---:|\n| 1 | 2 |\n\nword",
       {Table({{"a", "b"}, {"1", "2"}}, {MdBlock::Align::Center, MdBlock::Align::Center}), Text("\nword\n")}},
      {"table ends at a line without a bar",
       "intro\n|h|\n|-|\n|1|\nafter",
       {Text("intro\n"), Table({{"h"}, {"1"}}), Text("after\n")}},
      {"table without delimiter row stays text",
       "| a | b |\n| 1 | 2 |\n",
       {Text("| a | b |\n| 1 | 2 |\n\n")}},
      {"header alone is text until the delimiter arrives", "| a | b |", {Text("| a | b |\n")}},
      {"streaming: last row without its closing bar",
       "| a | b |\n|---|---|\n| 1 | 2",
       {Table({{"a", "b"}, {"1", "2"}})}},
      {"header only table", "|a|b|\n|-|-|\n", {Table({{"a", "b"}})}},
      {"three hyphens are no delimiter row", "| a |\n---\n", {Text("| a |\n---\n\n")}},
      {"bar hyphen bar hyphen bar is a delimiter row", "| a | b |\n|-|-|", {Table({{"a", "b"}})}},
      {"delimiter with another character is text", "| a |\n|-x-|\n", {Text("| a |\n|-x-|\n\n")}},
      {"delimiter without hyphen is text", "| a |\n| : |\n", {Text("| a |\n| : |\n\n")}},
      {"delimiter-like line without header is text", "|---|---|\n", {Text("|---|---|\n\n")}},
      {"rows keep their own cell counts",
       "| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |",
       {Table({{"a", "b"}, {"1", "2", "3"}, {"x"}})}},
      {"indented table and CR line ends",
       "  | a | b |\r\n  |---|---|\r\n  | 1 | 2 |\r\n",
       {Table({{"a", "b"}, {"1", "2"}})}},
      {"CR line ends in text and code", "hi\r\n```py\r\nx\r\n```\r\n", {Text("hi\n"), Code("x", "python")}},
      {"table directly followed by code",
       "|a|\n|-|\n|1|\n```\nx\n```",
       {Table({{"a"}, {"1"}}), Code("x", "text")}},
      {"code directly followed by a table", "```\nx\n```\n|a|\n|-|", {Code("x", "text"), Table({{"a"}})}},
  };
  // The name is printed because several inputs differ only in blanks or line ends and would be
  // hard to tell apart in a failure.
  for (const auto& c : cases) {
    EXPECT_EQ(SplitMarkdownBlocks(c.in), c.out) << c.name;
  }
}

TEST(SplitMarkdownBlocks, StreamedPrefixesGrowTheSameBlocks) {
  // The lengths below are byte offsets into this string: "Intro\n" takes 6 bytes, "```py\n" ends
  // at 12, "x = 1" at 17 and the closing fence line at 28. Editing the reply means recounting
  // them.
  const std::string reply = "Intro\n```py\nx = 1\ny = 2\n```\nDone";
  // While the fence is open the code block grows and stays open; the closing fence closes it.
  const struct {
    // Cutting at 10 leaves "```p", so the tag is "p" for a moment and becomes "python" once the
    // next letter is there.
    size_t length;
    std::vector<MdBlock> out;
  } steps[] = {
      {10, {Text("Intro\n"), Code("", "p", false)}},
      {12, {Text("Intro\n"), Code("", "python", false)}},
      {17, {Text("Intro\n"), Code("x = 1", "python", false)}},
      {18, {Text("Intro\n"), Code("x = 1\n", "python", false)}},
      {23, {Text("Intro\n"), Code("x = 1\ny = 2", "python", false)}},
      {28, {Text("Intro\n"), Code("x = 1\ny = 2", "python")}},
      {reply.size(), {Text("Intro\n"), Code("x = 1\ny = 2", "python"), Text("Done\n")}},
  };
  for (const auto& s : steps) EXPECT_EQ(SplitMarkdownBlocks(reply.substr(0, s.length)), s.out) << s.length;
}

TEST(SplitMarkdownBlocks, KeepsNonAsciiBytes) {
  // Bytes from 0x80 up are never trimmed, so a full-width space survives at line ends.
  const std::string text = "\xE3\x80\x80中文\xE3\x80\x80";
  // The line feed after the text is the one the splitter adds; the three-byte space before it must
  // not be taken for a blank.
  EXPECT_EQ(SplitMarkdownBlocks(text), (std::vector<MdBlock>{Text(text + "\n")}));
  EXPECT_EQ(SplitTableCells("|\xE3\x80\x80甲\xE3\x80\x80|乙|"),
            (std::vector<std::string>{"\xE3\x80\x80甲\xE3\x80\x80", "乙"}));
}

// The list has one entry per cell of the delimiter row, not per header cell: "|--:|" under four
// columns gives one entry, and five cells give five. As soon as one column has a colon, those
// without one are listed as Default.
TEST(SplitMarkdownBlocks, TablesKeepTheColumnAlignmentOfTheDelimiterRow) {
  using A = MdBlock::Align;
  const struct {
    const char* delimiter;
    std::vector<A> aligns;
  } cases[] = {
      {"|---|---|---|---|", {}},
      {"|:---|:---:|---:|---|", {A::Left, A::Center, A::Right, A::Default}},
      {"| :- | -: |", {A::Left, A::Right}},
      {":--|--:", {A::Left, A::Right}},
      {"|--:|", {A::Right}},
      {"|:-:|:-:|:-:|:-:|:-:|", {A::Center, A::Center, A::Center, A::Center, A::Center}},
  };
  for (const auto& c : cases) {
    // Header and body keep four cells in each case, so only the delimiter row varies.
    const auto blocks = SplitMarkdownBlocks(std::string("|a|b|c|d|\n") + c.delimiter + "\n|1|2|3|4|");
    // ASSERT, because the next line reads the first block and must not run on an empty list.
    ASSERT_EQ(blocks.size(), 1u) << c.delimiter;
    EXPECT_EQ(blocks[0].aligns, c.aligns) << c.delimiter;
  }
  // A streamed delimiter row is a new block each time its alignment changes.
  EXPECT_NE(SplitMarkdownBlocks("|a|\n|:-"), SplitMarkdownBlocks("|a|\n|:-:"));
}

// The outer bars are optional and make no cells of their own, but an empty cell between two bars
// counts, and a lone bar still gives one empty cell. A backslash is dropped only before a bar
// inside the line. The closing bar is taken off before escapes are read, so "| x \|" ends as "x
// \".
TEST(SplitTableCells, HandlesBarsEscapesAndBlanks) {
  const struct {
    const char* line;
    std::vector<std::string> cells;
  } cases[] = {
      {"| a | b |", {"a", "b"}},
      {"a | b", {"a", "b"}},
      {"  |a|b|  \t", {"a", "b"}},
      {"|", {""}},
      {"||", {""}},
      {"| |", {""}},
      {"|a||b|", {"a", "", "b"}},
      {"| a \\| b | c |", {"a | b", "c"}},
      {"| C:\\path | \\n |", {"C:\\path", "\\n"}},
      {"| 1 | 2", {"1", "2"}},
      {"| x \\|", {"x \\"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTableCells(c.line), c.cells) << c.line;
}

}  // namespace
}  // namespace ks
