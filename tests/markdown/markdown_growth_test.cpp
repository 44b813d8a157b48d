/*
 * Checks the comparison of two successive block lists of a growing reply, which tells how many
 * leading blocks can stay and what changed in each. A kept block is either the same, extended at
 * its end, or to be set anew. Text and code are extended by dropping some bytes and adding a tail,
 * tables by replacing the rows from a given one on. The block lists for the text cases come from
 * the real splitter, so its line-feed rules show up in the expected numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "markdown/markdown_growth.h"

namespace ks {
namespace {

using Kind = BlockGrowth::Kind;
using Rows = std::vector<std::vector<std::string>>;

// One kept block's expected change, written compactly: kind, dropped bytes and tail.
struct Expected {
  // The defaults let Same and Reset be written as the kind alone; for them the other two values
  // are not compared.
  Expected(Kind k, std::size_t d = 0, std::string t = {}) : kind(k), dropped(d), tail(std::move(t)) {}
  Kind kind;
  std::size_t dropped;
  std::string tail;
};

struct TextCase {
  const char* name;
  std::string before;
  std::string after;
  // Number of leading blocks that survive; growth needs one entry for each of them. Zero means
  // that the first block already became another one, for example a paragraph that turned into a
  // table.
  std::size_t kept;
  std::vector<Expected> growth;
};

// Each step of a streamed reply, as the splitter cuts it before and after.
TEST(MarkdownGrowth, StepsOfAStreamedReply) {
  const std::vector<TextCase> cases = {
      {"words continue a line", "Hello wor", "Hello world", 1, {{Kind::Append, 1, "ld\n"}}},
      {"a new line joins the paragraph", "one", "one\ntwo", 1, {{Kind::Append, 1, "\ntwo\n"}}},
      {"a blank line and a paragraph", "one\n", "one\n\ntwo", 1, {{Kind::Append, 1, "\ntwo\n"}}},
      {"the same text", "same", "same", 1, {{Kind::Same}}},
      {"a correction", "Hello", "Help", 1, {{Kind::Reset}}},
      {"code grows", "```py\nx", "```py\nx = 1\ny", 1, {{Kind::Append, 0, " = 1\ny"}}},
      {"code gains a line feed", "```py\nx = 1", "```py\nx = 1\n", 1, {{Kind::Append, 0, "\n"}}},
      {"a fence closes", "```py\nx = 1", "```py\nx = 1\n```", 1, {{Kind::Same}}},
      {"a fence opens below a paragraph", "intro", "intro\n```py\n", 1, {{Kind::Same}}},
      {"a paragraph ends", "intro\n", "intro\n```py\n", 1, {{Kind::Append, 1, ""}}},
      {"text after a closed fence", "```py\nx\n```\n", "```py\nx\n```\nend", 1, {{Kind::Same}}},
      // Untagged code is named by its content: once it looks like C++ it is another block.
      {"the detected language changes", "```\nx", "```\nx\n#include <a>", 0, {}},
      {"a paragraph becomes a table", "| a | b |", "| a | b |\n|---|---|", 0, {}},
      {"the reply was cut short", "one\n```py\nx", "one", 1, {{Kind::Same}}},
      {"everything is gone", "one", "", 0, {}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // "Hello wor" is split as "Hello wor\n" and "Hello world" as "Hello world\n", so one byte, the
    // added line feed, is dropped before "ld\n" is appended. Code has no such added line feed and
    // drops nothing.
    const MarkdownGrowth g = DiffBlocks(SplitMarkdownBlocks(c.before), SplitMarkdownBlocks(c.after));
    EXPECT_EQ(g.kept, c.kept);
    // ASSERT, since the loop below indexes both lists with the same counter.
    ASSERT_EQ(g.growth.size(), c.growth.size());
    for (std::size_t i = 0; i < c.growth.size(); ++i) {
      EXPECT_EQ(g.growth[i].kind, c.growth[i].kind) << "block " << i;
      if (c.growth[i].kind != Kind::Append) continue;
      EXPECT_EQ(g.growth[i].dropped, c.growth[i].dropped) << "block " << i;
      EXPECT_EQ(g.growth[i].tail, c.growth[i].tail) << "block " << i;
    }
  }
}

// Whatever the step, the shown text with its growth applied is the new text.
TEST(MarkdownGrowth, AnAppendedTailRebuildsTheNewText) {
  // Mixes multi-byte characters, a blank line, fenced code and text after the fence, so the
  // prefixes pass through each kind of change between text and code.
  const std::string reply =
      "段落一，中文。\n第二行\n\n```cpp\nint main() {\n  return 0;\n}\n```\n尾声 *强调*";
  std::vector<MdBlock> shown;
  for (std::size_t end = 0; end <= reply.size(); ++end) {
    // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before it would split that
    // character. The full length has no next byte and is always tried.
    if (end < reply.size() && (static_cast<unsigned char>(reply[end]) & 0xC0) == 0x80) continue;
    const std::vector<MdBlock> now = SplitMarkdownBlocks(reply.substr(0, end));
    const MarkdownGrowth g = DiffBlocks(shown, now);
    for (std::size_t i = 0; i < g.kept; ++i) {
      if (g.growth[i].kind != Kind::Append) continue;
      std::string text = shown[i].text;
      // The dropped bytes have to go first: the old text may end in a line feed that the new text
      // has further on or not at all.
      text.resize(text.size() - g.growth[i].dropped);
      EXPECT_EQ(text + g.growth[i].tail, now[i].text) << "at " << end;
    }
    // The next prefix is compared with this one, just as a display that is updated step by step
    // would do.
    shown = now;
  }
}

MdBlock Table(const Rows& rows, std::vector<MdBlock::Align> aligns = {}) {
  MdBlock b;
  b.kind = MdBlock::Kind::Table;
  b.rows = rows;
  b.aligns = std::move(aligns);
  return b;
}

struct TableCase {
  const char* name;
  MdBlock before;
  MdBlock after;
  Kind kind;
  // First row to replace or add, with the header as row 0. It is compared for Append only.
  std::size_t fromRow = 0;
};

// The last row may still be growing, so a change there is an append starting at that row: {"1"}
// becoming {"1", "2"} under a header gives 1. With the old rows untouched, a third row gives 2. A
// change further up, in the header or in the alignment, or a loss of rows, calls for a reset.
TEST(MarkdownGrowth, StepsOfAStreamedTable) {
  using A = MdBlock::Align;
  const Rows two = {{"a", "b"}, {"1", "2"}};
  const std::vector<TableCase> cases = {
      {"unchanged", Table(two), Table(two), Kind::Same},
      {"the first body row arrives", Table({{"a", "b"}}), Table(two), Kind::Append, 1},
      {"the last row is still being written", Table({{"a", "b"}, {"1"}}), Table(two), Kind::Append, 1},
      {"a row below the last", Table(two), Table({{"a", "b"}, {"1", "2"}, {"3"}}), Kind::Append, 2},
      {"a row above the last changed", Table({{"a", "b"}, {"1", "2"}, {"3"}}),
       Table({{"a", "b"}, {"9", "2"}, {"3", "4"}}), Kind::Reset},
      {"the header changed", Table(two), Table({{"a", "c"}, {"1", "2"}}), Kind::Reset},
      {"the alignment changed", Table(two), Table(two, {A::Left, A::Right}), Kind::Reset},
      {"rows went away", Table({{"a", "b"}, {"1", "2"}, {"3", "4"}}), Table(two), Kind::Reset},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockGrowth g = DiffBlock(c.before, c.after);
    EXPECT_EQ(g.kind, c.kind);
    if (c.kind == Kind::Append) {
      EXPECT_EQ(g.fromRow, c.fromRow);
    }
  }
}

}  // namespace
}  // namespace ks
