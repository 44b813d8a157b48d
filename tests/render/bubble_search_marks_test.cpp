// The marks a search leaves in a bubble: found in the text as shown (not in its Markdown),
// in prose and code alike, and gone with the next mark.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextEdit>

#include "render/auto_height_browser.h"
#include "render/code_block.h"
#include "render/message_bubble.h"
#include "render/text_block.h"

namespace ks {
namespace {

ChatMessage Reply(const std::string& text) {
  ChatMessage m;
  m.text = text;
  return m;
}

// Reads the selections back in block order, from prose and code widgets alone; a block of another
// type, such as a table, adds nothing. The strings come from the document as displayed, so they
// keep its letter case: a search for "bold" can yield "Bold".
QStringList Marks(MessageBubble& bubble) {
  QStringList marks;
  for (MdBlockWidget* block : bubble.BlockWidgets()) {
    if (auto* prose = dynamic_cast<TextBlock*>(block)) {
      for (const auto& mark : prose->Browser()->extraSelections()) marks << mark.cursor.selectedText();
    } else if (auto* code = dynamic_cast<CodeBlock*>(block)) {
      for (const auto& mark : code->Editor()->extraSelections()) marks << mark.cursor.selectedText();
    }
  }
  return marks;
}

TEST(BubbleSearchMarks, MarksEveryPlaceInTheShownText) {
  const struct {
    const char* text;
    const char* query;
    QStringList marked;
  } cases[] = {
      {"Use **Bold** words, bold ones.", "bold", {"Bold", "bold"}},
      {"见 [文档](https://example.com/doc) 第二节", "文档", {"文档"}},
      {"Before\n\n```cpp\nint Foo = foo();\n```\n\nafter foo", "foo", {"foo", "Foo", "foo"}},
      {"| a | b |\n|---|---|\n| x | y |\n\nplain", "nothing here", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MessageBubble bubble(Reply(c.text));
    bubble.resize(600, 400);
    const int count = bubble.MarkText(QString::fromUtf8(c.query));
    QStringList marks = Marks(bubble);
    QStringList expected = c.marked;
    // Both lists are sorted because the order of the marks is not under test, while duplicates
    // still count: "foo", "Foo", "foo" must match as three entries.
    marks.sort();
    expected.sort();
    EXPECT_EQ(marks, expected);
    EXPECT_EQ(count, expected.size());
  }
}

TEST(BubbleSearchMarks, ANewMarkReplacesTheOldAndAnEmptyOneClears) {
  MessageBubble bubble(Reply("alpha beta\n\n```\nbeta\n```"));
  bubble.resize(600, 400);
  bubble.show();
  ASSERT_EQ(bubble.MarkText("alpha"), 1);
  const QRect first = bubble.FirstMarkRect();
  EXPECT_FALSE(first.isNull());
  // The centre is tested against the bubble's own rect, so the mark's rectangle has to be in
  // bubble coordinates, not those of the inner browser or editor.
  EXPECT_TRUE(bubble.rect().contains(first.center()));
  // One hit is in the paragraph and one in the fenced code; "alpha" must be missing from the list
  // that follows.
  ASSERT_EQ(bubble.MarkText("beta"), 2);
  EXPECT_EQ(Marks(bubble), QStringList({"beta", "beta"}));
  EXPECT_EQ(bubble.MarkText(QString()), 0);
  EXPECT_TRUE(Marks(bubble).isEmpty());
  EXPECT_TRUE(bubble.FirstMarkRect().isNull());
}

}  // namespace
}  // namespace ks
