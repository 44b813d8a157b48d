// A reply streamed into a bubble: block widgets are kept while only the end of the
// structure changes, unchanged code and tables are left alone, and the finished bubble
// shows exactly what a bubble built from the whole text shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

#include "render/auto_height_browser.h"
#include "render/code_block.h"
#include "render/message_bubble.h"
#include "render/table_block.h"
#include "render/text_block.h"

namespace ks {
namespace {

std::unique_ptr<MessageBubble> ReplyBubble() {
  auto bubble = std::make_unique<MessageBubble>(ChatMessage{});
  bubble->resize(700, 400);
  bubble->show();
  return bubble;
}

// What a block widget shows, as text.
std::string Shown(MdBlockWidget* w) {
  if (auto* text = dynamic_cast<TextBlock*>(w)) return "text:" + text->Browser()->toPlainText().toStdString();
  if (auto* code = dynamic_cast<CodeBlock*>(w)) {
    return "code:" + code->LanguageLabel()->text().toStdString() + ":" +
           code->Editor()->toPlainText().toStdString();
  }
  if (auto* table = dynamic_cast<TableBlock*>(w)) {
    std::string out = "table:";
    QTableWidget* t = table->Table();
    for (int c = 0; c < t->columnCount(); ++c) out += t->horizontalHeaderItem(c)->text().toStdString() + "|";
    for (int r = 0; r < t->rowCount(); ++r) {
      for (int c = 0; c < t->columnCount(); ++c)
        out += (t->item(r, c) ? t->item(r, c)->text().toStdString() : "?") + "|";
    }
    return out;
  }
  return "?";
}

std::vector<std::string> ShownBlocks(const MessageBubble& bubble) {
  std::vector<std::string> out;
  for (MdBlockWidget* w : bubble.BlockWidgets()) out.push_back(Shown(w));
  return out;
}

TEST(BubbleStreaming, LeadingWidgetsStayWhenTheStructureChangesAtItsEnd) {
  auto bubble = ReplyBubble();
  bubble->SetText("A paragraph.\n");
  ASSERT_EQ(bubble->BlockWidgets().size(), 1u);
  MdBlockWidget* paragraph = bubble->BlockWidgets()[0];

  bubble->SetText("A paragraph.\n```python\n");  // a fence opens
  ASSERT_EQ(bubble->BlockWidgets().size(), 2u);
  EXPECT_EQ(bubble->BlockWidgets()[0], paragraph);
  MdBlockWidget* code = bubble->BlockWidgets()[1];
  ASSERT_NE(dynamic_cast<CodeBlock*>(code), nullptr);
  EXPECT_EQ(Shown(code), "code:Python:");

  bubble->SetText("A paragraph.\n```python\nprint(1)\nprint(2)");  // code only grows
  EXPECT_EQ(bubble->BlockWidgets()[0], paragraph);
  EXPECT_EQ(bubble->BlockWidgets()[1], code);
  EXPECT_EQ(Shown(code), "code:Python:print(1)\nprint(2)");

  // The language of the last block changes: from there on the widgets are new.
  bubble->SetText("A paragraph.\n```js\nprint(1)\nprint(2)");
  EXPECT_EQ(bubble->BlockWidgets()[0], paragraph);
  EXPECT_NE(bubble->BlockWidgets()[1], code);
  EXPECT_EQ(Shown(bubble->BlockWidgets()[1]), "code:JavaScript:print(1)\nprint(2)");

  // A table header above the end turns the earlier text into two blocks: everything from
  // the first changed block is built anew.
  auto table = ReplyBubble();
  table->SetText("Intro.\n\n| a | b |\n");
  MdBlockWidget* intro = table->BlockWidgets()[0];
  ASSERT_EQ(table->BlockWidgets().size(), 1u);
  table->SetText("Intro.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
  ASSERT_EQ(table->BlockWidgets().size(), 2u);
  EXPECT_EQ(table->BlockWidgets()[0], intro);
  EXPECT_EQ(Shown(table->BlockWidgets()[1]), "table:a|b|1|2|");

  // The end of a reply keeps the widgets streaming built.
  table->FinishStreaming();
  EXPECT_EQ(table->BlockWidgets()[0], intro);
}

TEST(BubbleStreaming, AFinishedTableIsLeftAloneWhileTextFollows) {
  auto bubble = ReplyBubble();
  const std::string head = "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nAfter";
  bubble->SetText(QString::fromStdString(head));
  auto* table = dynamic_cast<TableBlock*>(bubble->BlockWidgets()[0]);
  ASSERT_NE(table, nullptr);
  // The user selects a cell while the reply goes on below the table.
  table->Table()->setCurrentCell(1, 1);
  ASSERT_TRUE(table->Table()->item(1, 1)->isSelected());
  bubble->SetText(QString::fromStdString(head + " the table"));
  bubble->SetText(QString::fromStdString(head + " the table, more."));
  EXPECT_EQ(bubble->BlockWidgets()[0], table);
  EXPECT_TRUE(table->Table()->item(1, 1)->isSelected());
}

TEST(BubbleStreaming, AReplyStreamedStepByStepEndsAsTheWholeTextShowsIt) {
  const QString reply = QString::fromUtf8(
      "## 标题\n\n第一段 **粗体** 和 `code`。\n\n```cpp\nint main() {\n  return 0;\n}\n```\n\n"
      "| 名称 | 值 |\n|---|---|\n| 甲 | 1 |\n| 乙 | 2 |\n\n- 列表 😀 一\n- 列表二\n\n```\nplain text\n```\n结尾。");
  auto streamed = ReplyBubble();
  for (qsizetype end = 1; end <= reply.size(); end += 3) {
    qsizetype cut = std::min(end, reply.size());
    if (cut < reply.size() && reply.at(cut - 1).isHighSurrogate()) ++cut;
    streamed->SetText(reply.left(cut));
    ASSERT_EQ(streamed->Message().text, reply.left(cut).toStdString()) << cut;
  }
  streamed->SetText(reply);
  streamed->FinishStreaming();

  ChatMessage whole;
  whole.text = reply.toStdString();
  MessageBubble built(whole);
  EXPECT_EQ(streamed->Message().text, whole.text);
  EXPECT_EQ(ShownBlocks(*streamed), ShownBlocks(built));
}

// Undo steps of a shown document keep every streamed piece (and the text the tail render
// replaced) alive for as long as the bubble is shown.
int UndoStepsHeld(const MessageBubble& bubble) {
  int steps = 0;
  for (MdBlockWidget* w : bubble.BlockWidgets()) {
    QTextDocument* doc = nullptr;
    if (auto* text = dynamic_cast<TextBlock*>(w)) doc = text->Browser()->document();
    if (auto* code = dynamic_cast<CodeBlock*>(w)) doc = code->Editor()->document();
    if (doc != nullptr) steps += doc->availableUndoSteps() + (doc->isUndoAvailable() ? 1 : 0);
  }
  return steps;
}

TEST(BubbleStreaming, ShownDocumentsKeepNoUndoStepsWhileAndAfterStreaming) {
  const QString reply = QString::fromUtf8(
      "## 标题\n\n第一段 **粗体** 和 `code`，继续写。\n\n第二段\n\n```cpp\nint main() {\n  int a = 1;\n"
      "  return a;\n}\n```\n\n结尾 *斜体* 文字。");
  auto bubble = ReplyBubble();
  for (qsizetype end = 1; end <= reply.size(); end += 2) {
    bubble->SetText(reply.left(std::min(end, reply.size())));
    ASSERT_EQ(UndoStepsHeld(*bubble), 0) << end;
  }
  bubble->SetText(reply);
  ASSERT_EQ(bubble->BlockWidgets().size(), 3u);
  EXPECT_EQ(UndoStepsHeld(*bubble), 0);
  bubble->FinishStreaming();
  EXPECT_EQ(UndoStepsHeld(*bubble), 0);
}

// Lines whose shaped glyphs are kept: worth it while a reply streams into them and they are
// painted at every step, a third of a shown bubble's memory once it has finished.
int LinesKeepingShapedText(const MessageBubble& bubble) {
  int lines = 0;
  for (MdBlockWidget* w : bubble.BlockWidgets()) {
    QTextDocument* doc = nullptr;
    if (auto* text = dynamic_cast<TextBlock*>(w)) doc = text->Browser()->document();
    if (auto* code = dynamic_cast<CodeBlock*>(w)) doc = code->Editor()->document();
    if (doc == nullptr) continue;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      if (b.layout() != nullptr && b.layout()->cacheEnabled()) ++lines;
    }
  }
  return lines;
}

TEST(BubbleStreaming, ShapedTextIsKeptOnlyWhileTheReplyStreams) {
  const QString reply = QString::fromUtf8(
      "## 标题\n\n第一段 **粗体**，继续写。\n\n```cpp\nint main() {\n  return 0;\n}\n```\n\n结尾文字。");
  auto bubble = ReplyBubble();
  bubble->SetText(reply);
  QCoreApplication::processEvents();
  EXPECT_GT(LinesKeepingShapedText(*bubble), 0) << "a streaming reply paints cheaply";
  bubble->FinishStreaming();
  QCoreApplication::processEvents();
  EXPECT_EQ(LinesKeepingShapedText(*bubble), 0);

  ChatMessage stored;
  stored.text = reply.toStdString();
  MessageBubble built(stored);
  built.resize(700, 400);
  built.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(LinesKeepingShapedText(built), 0);
}

TEST(BubbleStreaming, TheMessageTextFollowsEveryKindOfChange) {
  auto bubble = ReplyBubble();
  const QString emoji = QString::fromUtf8("ab😀");
  bubble->SetText(emoji.left(3));  // ends inside the surrogate pair
  bubble->SetText(emoji);
  EXPECT_EQ(bubble->Message().text, "ab😀");
  bubble->SetText(QString::fromUtf8("ab😀 more"));
  EXPECT_EQ(bubble->Message().text, "ab😀 more");
  bubble->SetText(QString::fromUtf8("corrected"));  // not an extension
  EXPECT_EQ(bubble->Message().text, "corrected");
  bubble->SetText(QString());
  EXPECT_EQ(bubble->Message().text, "");
}

}  // namespace
}  // namespace ks
