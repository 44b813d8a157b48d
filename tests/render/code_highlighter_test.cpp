/*
 * Highlights short snippets in a real text document and reads back the colour, weight, slant and
 * block state at chosen positions. Highlighted owns the document with its highlighter and answers
 * by line and column, both counted from zero; Check runs a table of expectations against it. The
 * tests go from single-line rules per language to comments that carry over line ends through the
 * block state, then to rule sets shared between languages. Rule sets are compared by address, so
 * those tests depend on object identity and not on equal contents.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

#include "render/code_highlighter.h"

namespace ks {
namespace {

const QColor kKeyword(199, 139, 245);
const QColor kType(111, 209, 196);
const QColor kString(155, 211, 139);
const QColor kNumber(232, 177, 113);
const QColor kComment(118, 130, 143);
const QColor kAccent(224, 139, 139);
const QColor kKey(124, 184, 255);
// A default QColor is invalid and differs from a valid black. ColorAt returns the same invalid
// value where no foreground is set, so the two compare equal.
const QColor kNone;  // no format at that position

// A document with `code` highlighted for `lang`, read back character by character.
class Highlighted {
 public:
  // The text goes in first and is then highlighted explicitly, so the formats are there when the
  // constructor returns. A highlighter's own first pass waits for the event loop, which these
  // tests do not run.
  Highlighted(const std::string& lang, const QString& code) {
    doc_.setPlainText(code);
    highlighter_ = std::make_unique<CodeHighlighter>(&doc_, lang);
    highlighter_->rehighlight();
  }

  // Looks in the layout's extra formats, where a syntax highlighter puts its results, not in the
  // document's character formats. A range covers start up to but not including start + length: one
  // with start 4 and length 3 holds columns 4 to 6. The line must exist in the document; a column
  // outside the ranges gives a default format.
  QTextCharFormat FormatAt(int line, int column) const {
    const QTextBlock block = doc_.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
      if (column >= r.start && column < r.start + r.length) return r.format;
    }
    return {};
  }
  // The property is checked first because foreground() on a format without one returns a default
  // brush, whose colour is black. Uncoloured text would then look coloured black and never equal
  // kNone.
  QColor ColorAt(int line, int column) const {
    const QTextCharFormat f = FormatAt(line, column);
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
  }
  // Compares with DemiBold exactly, so another heavy weight such as Bold counts as not bold.
  bool BoldAt(int line, int column) const { return FormatAt(line, column).fontWeight() == QFont::DemiBold; }
  bool ItalicAt(int line, int column) const { return FormatAt(line, column).fontItalic(); }
  // The number the highlighter leaves on a line for the next one to start from. The tests expect 1
  // when a block comment is still open at the line's end and 0 otherwise; Qt's value for a block
  // with no state set is -1.
  int StateOf(int line) const { return doc_.findBlockByNumber(line).userState(); }

 private:
  // Declared before the highlighter, which works on it by pointer, so that it is destroyed after
  // the highlighter.
  QTextDocument doc_;
  std::unique_ptr<CodeHighlighter> highlighter_;
};

struct Expect {
  int line;
  int column;
  QColor color;
  bool bold;
};

// Uses EXPECT, so one wrong position does not hide the others; the message gives the language and
// line:column to find it in the sample.
void Check(const Highlighted& h, const std::vector<Expect>& expects, const char* what) {
  for (const Expect& e : expects) {
    EXPECT_EQ(h.ColorAt(e.line, e.column), e.color) << what << " at " << e.line << ":" << e.column;
    EXPECT_EQ(h.BoldAt(e.line, e.column), e.bold) << what << " at " << e.line << ":" << e.column;
  }
}

// Many positions sit where two rules overlap, to pin down which one wins. In the yaml sample
// column 16 is the 8 of "80": the number colour replaces the string colour. In the diff sample
// column 6 of the second line is inside "line", yet the colour of the removed line holds. Changing
// a sample's text shifts the columns after it.
TEST(CodeHighlighter, AppliesRulesInOrderPerLanguage) {
  const struct {
    const char* lang;
    const char* code;
    std::vector<Expect> expects;
  } cases[] = {
      {"cpp",
       "int x = 42; // answer\nconst char* s = \"int 7\";\n  # include <map>\nsize_t n = 0x1F;",
       {{0, 0, kKeyword, true},    // int
        {0, 4, kNone, false},      // x
        {0, 8, kNumber, false},    // 42
        {0, 12, kComment, false},  // the comment covers "answer"
        {0, 16, kComment, false},
        {1, 17, kString, false},  // "int" inside the string stays string
        {1, 21, kNumber, false},  // digits inside a string come out as number
        {2, 2, kAccent, false},   // preprocessor with blanks around '#'
        {2, 4, kAccent, false},
        {2, 13, kType, false},      // map
        {3, 0, kType, false},       // size_t
        {3, 11, kNumber, false}}},  // 0x1F
      {"rust",
       "fn main() { let mut v: u32 = 1; }",
       {{0, 0, kKeyword, true}, {0, 12, kKeyword, true}, {0, 23, kType, false}}},
      {"python",
       "def f(self): return None  # done\nx = '''doc''' + 'a'",
       {{0, 0, kKeyword, true},
        {0, 6, kKeyword, true},   // self
        {0, 13, kKeyword, true},  // return
        {0, 20, kKeyword, true},  // None
        {0, 26, kComment, false},
        {1, 4, kString, false},  // triple-quoted on one line
        {1, 8, kString, false},
        {1, 16, kString, false}}},
      {"javascript",
       "const s = `x ${1}`; // c",
       {{0, 0, kKeyword, true}, {0, 10, kString, false}, {0, 20, kComment, false}}},
      {"json",
       "{\"name\": \"x\", \"ok\": true, \"n\": -5.5e3}",
       {{0, 1, kKey, false},  // "name"
        {0, 6, kKey, false},
        {0, 7, kNone, false},    // the colon is not part of the key
        {0, 9, kString, false},  // "x"
        {0, 14, kKey, false},
        {0, 20, kKeyword, true},  // true
        {0, 27, kKey, false},
        {0, 32, kNumber, false}}},
      {"yaml",
       "  server.port: \"80\" # note",
       {{0, 2, kKey, false},
        {0, 12, kKey, false},
        {0, 13, kNone, false},
        {0, 16, kNumber, false},
        {0, 20, kComment, false}}},
      {"bash",
       "sudo git push # go\necho \"$HOME\" 42",
       {{0, 0, kKeyword, true},
        {0, 5, kKeyword, true},
        {0, 9, kNone, false},
        {0, 15, kComment, false},
        {1, 0, kKeyword, true},
        {1, 6, kString, false},
        {1, 14, kNumber, false}}},
      {"html",
       "<div class=\"a\"></div>",
       {{0, 0, kKeyword, false},
        {0, 3, kKeyword, false},
        {0, 5, kNone, false},
        {0, 11, kString, false},
        {0, 15, kKeyword, false}}},
      {"sql",
       "select a FROM t Where x = 'SELECT' -- note\nSeLeCt 1",
       {{0, 0, kKeyword, true},   // lower case
        {0, 9, kKeyword, true},   // upper case
        {0, 16, kKeyword, true},  // mixed case
        {0, 7, kNone, false},
        {0, 27, kString, false},  // keyword inside a string
        {0, 36, kComment, false},
        {1, 0, kKeyword, true},
        {1, 7, kNumber, false}}},
      {"diff",
       "@@ -1,2 +1,2 @@\n-old \"line\"\n+new <b>\n context",
       {{0, 0, kType, false},
        {0, 10, kType, false},
        {1, 0, kAccent, false},
        {1, 6, kAccent, false},
        {2, 0, kString, false},
        {2, 6, kString, false},
        {3, 1, kNone, false}}},
      {"mermaid",
       "A[\"start\"] --> B 42 graph",
       {{0, 0, kNone, false}, {0, 2, kString, false}, {0, 17, kNone, false}}},
      {"lua", "local s = 'x' -- 1", {{0, 0, kNone, false}, {0, 10, kString, false}, {0, 17, kNone, false}}},
  };
  for (const auto& c : cases) {
    Highlighted h(c.lang, QString::fromUtf8(c.code));
    Check(h, c.expects, c.lang);
  }
}

// Italics tell the comment's extent here, and StateOf tells whether it passes to the next line.
// The lines depend on each other: each starts in the state the previous one left, so inserting or
// reordering a line changes the results below it.
TEST(CodeHighlighter, BlockCommentsSpanLinesAndCoverEveryRule) {
  Highlighted h("cpp", QString::fromUtf8("int a; /* open\n"        // 0
                                         "int b = 1;\n"            // 1
                                         "still */ int c;\n"       // 2
                                         "x /*/ int d;\n"          // 3
                                         "/* one */ int /* two\n"  // 4
                                         "*/\n"                    // 5
                                         "s = \"/*\"; int e;\n"    // 6: a comment opens inside a string
                                         "*/ int f;"));            // 7
  EXPECT_EQ(h.ColorAt(0, 0), kKeyword);
  EXPECT_FALSE(h.ItalicAt(0, 0));
  EXPECT_TRUE(h.ItalicAt(0, 7));
  EXPECT_EQ(h.ColorAt(0, 10), kComment);
  EXPECT_EQ(h.StateOf(0), 1);
  // Inside the comment keywords and numbers lose their colours.
  EXPECT_EQ(h.ColorAt(1, 0), kComment);
  // Column 8 is the digit 1, which would have the number colour outside a comment.
  EXPECT_TRUE(h.ItalicAt(1, 8));
  EXPECT_FALSE(h.BoldAt(1, 0));
  EXPECT_EQ(h.StateOf(1), 1);
  // Highlighting resumes after the end on the same line.
  EXPECT_TRUE(h.ItalicAt(2, 6));
  EXPECT_FALSE(h.ItalicAt(2, 9));
  EXPECT_EQ(h.ColorAt(2, 9), kKeyword);
  EXPECT_EQ(h.StateOf(2), 0);
  // "/*/" is a whole comment.
  EXPECT_TRUE(h.ItalicAt(3, 2));
  EXPECT_TRUE(h.ItalicAt(3, 4));
  EXPECT_EQ(h.ColorAt(3, 6), kKeyword);
  EXPECT_EQ(h.StateOf(3), 0);
  // Two comments on a line, the second left open.
  EXPECT_TRUE(h.ItalicAt(4, 0));
  // Columns 0 to 8 are the first comment and 14 begins the second, so int at 10 is plain code
  // between them.
  EXPECT_EQ(h.ColorAt(4, 10), kKeyword);
  EXPECT_TRUE(h.ItalicAt(4, 14));
  EXPECT_EQ(h.StateOf(4), 1);
  EXPECT_TRUE(h.ItalicAt(5, 0));
  EXPECT_EQ(h.StateOf(5), 0);
  EXPECT_TRUE(h.ItalicAt(6, 5));
  EXPECT_TRUE(h.ItalicAt(6, 10));
  EXPECT_EQ(h.StateOf(6), 1);
  EXPECT_TRUE(h.ItalicAt(7, 0));
  EXPECT_EQ(h.ColorAt(7, 3), kKeyword);
}

// Column 8 lies just after the opening mark and would be italic if it counted. The 2 on the next
// line keeps its number colour, and neither line leaves an open state.
TEST(CodeHighlighter, LanguagesWithoutBlockCommentsIgnoreThem) {
  Highlighted h("python", "x = 1 /* not\ny = 2 */");
  EXPECT_FALSE(h.ItalicAt(0, 8));
  EXPECT_EQ(h.ColorAt(1, 4), kNumber);
  EXPECT_EQ(h.StateOf(0), 0);
  EXPECT_EQ(h.StateOf(1), 0);
}

// On the first line the quotes at columns 0 and 1 pair up and the third finds no partner, so doc
// from column 3 stays plain. On the last line the pair begins at column 3, after end.
TEST(CodeHighlighter, TripleQuotesAcrossLinesAreNotCarried) {
  Highlighted h("python", "\"\"\"doc\nmiddle\nend\"\"\"");
  EXPECT_EQ(h.ColorAt(0, 0), kString);  // the empty pair "" matches the string rule
  EXPECT_EQ(h.ColorAt(0, 1), kString);
  EXPECT_EQ(h.ColorAt(0, 3), kNone);
  EXPECT_EQ(h.ColorAt(1, 0), kNone);
  EXPECT_EQ(h.ColorAt(2, 0), kNone);
  EXPECT_EQ(h.ColorAt(2, 3), kString);
}

// Every code block of a language family uses one set of compiled rules; languages whose rules
// differ never share, whichever of them came first.
TEST(CodeHighlighter, LanguagesWithTheSameRulesShareThemCompiledOnce) {
  struct Case {
    const char* first;
    const char* second;
    bool shared;
  };
  const Case cases[] = {
      {"cpp", "cpp", true},
      {"cpp", "rust", true},
      {"go", "kotlin", true},
      {"html", "markdown", true},
      {"javascript", "typescript", true},
      {"yaml", "ini", true},
      {"html", "diff", false},
      {"cpp", "javascript", false},
      {"python", "json", false},
      {"sql", "bash", false},
      {"text", "lisp", true},
      {"lisp", "python", false},
  };
  for (const Case& c : cases) {
    // Compares the addresses of the returned references: equal rules held in two separate objects
    // would count as not shared.
    const bool shared = &CodeHighlighter::RulesFor(c.first) == &CodeHighlighter::RulesFor(c.second);
    EXPECT_EQ(shared, c.shared) << c.first << " and " << c.second;
  }
  // Rules compiled ahead of time colour as before.
  CodeHighlighter::CompileRules("diff");
  Highlighted diff("diff", "+added\n-removed\n@@ -1 +1 @@");
  EXPECT_EQ(diff.ColorAt(0, 1), kString);
  EXPECT_EQ(diff.ColorAt(1, 1), kAccent);
  EXPECT_EQ(diff.ColorAt(2, 1), kType);
  // The b after the angle bracket gets the keyword colour because markdown uses the same rules as
  // html.
  Highlighted markup("markdown", "<b>x</b>");
  EXPECT_EQ(markup.ColorAt(0, 1), kKeyword);
}

}  // namespace
}  // namespace ks
