// A reply streamed into a bubble piece by piece and then finished (completed or stopped)
// must look exactly like a bubble built at once from the same text: same blocks, same
// documents with the same formats, same highlighting, same pixels. Finishing keeps the
// widgets streaming built, so anything a block held back while the reply grew has to be
// completed then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>
#include <string>
#include <vector>

#include "render/auto_height_browser.h"
#include "render/code_block.h"
#include "render/message_bubble.h"
#include "render/table_block.h"
#include "render/text_block.h"

namespace ks {
namespace {

constexpr int kBubbleWidth = 720;

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

std::unique_ptr<MessageBubble> ShownBubble(const std::string& text) {
  ChatMessage message;
  message.text = text;
  auto bubble = std::make_unique<MessageBubble>(message);
  bubble->resize(kBubbleWidth, 400);
  bubble->show();
  return bubble;
}

// Everything a code block's highlighter put on its lines, line by line.
std::string Highlighting(QTextDocument* doc) {
  std::string out;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (const QTextLayout::FormatRange& range : b.layout()->formats()) {
      out += std::to_string(b.blockNumber()) + ":" + std::to_string(range.start) + "+" +
             std::to_string(range.length) + "=" + range.format.foreground().color().name().toStdString() +
             " ";
    }
  }
  return out;
}

// What a block widget shows, down to the formats: a text block's document as HTML, a code
// block's language, code and highlighting, a table's cells and their alignment.
std::string Shown(MdBlockWidget* w) {
  if (auto* text = dynamic_cast<TextBlock*>(w)) return "text:" + text->Browser()->toHtml().toStdString();
  if (auto* code = dynamic_cast<CodeBlock*>(w)) {
    return "code:" + code->LanguageLabel()->text().toStdString() + ":" +
           code->LineCountLabel()->text().toStdString() + ":" + code->Editor()->toPlainText().toStdString() +
           ":" + Highlighting(code->Editor()->document());
  }
  if (auto* table = dynamic_cast<TableBlock*>(w)) {
    std::string out = "table:";
    QTableWidget* t = table->Table();
    for (int c = 0; c < t->columnCount(); ++c) out += t->horizontalHeaderItem(c)->text().toStdString() + "|";
    for (int r = 0; r < t->rowCount(); ++r) {
      for (int c = 0; c < t->columnCount(); ++c) {
        const QTableWidgetItem* item = t->item(r, c);
        out += item == nullptr
                   ? "?|"
                   : item->text().toStdString() + "@" + std::to_string(item->textAlignment()) + "|";
      }
    }
    return out;
  }
  return "?";
}

void ExpectShownLikeAFreshBubble(MessageBubble& finished, const std::string& text) {
  auto fresh = ShownBubble(text);
  Settle();
  ASSERT_EQ(finished.Message().text, text);
  const std::vector<MdBlockWidget*>& got = finished.BlockWidgets();
  const std::vector<MdBlockWidget*>& want = fresh->BlockWidgets();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    EXPECT_EQ(Shown(got[i]), Shown(want[i]));
    EXPECT_EQ(got[i]->size(), want[i]->size());
    EXPECT_FALSE(got[i]->KeepsShapedText()) << "a finished message keeps no glyphs for streaming";
    if (got[i]->size() == want[i]->size()) {
      EXPECT_TRUE(got[i]->grab().toImage() == want[i]->grab().toImage())
          << "the block is painted differently";
    }
  }
  EXPECT_EQ(finished.sizeHint(), fresh->sizeHint());
}

// Feeds `text` to a new reply bubble in pieces of 1 to 37 code units (never splitting a
// surrogate pair), as the typewriter does, and returns the bubble still streaming.
std::unique_ptr<MessageBubble> StreamedUpTo(const QString& text) {
  auto bubble = ShownBubble("");
  Settle();
  qsizetype end = 0;
  for (int step = 0; end < text.size(); ++step) {
    end = std::min(text.size(), end + 1 + (step * 7) % 37);
    if (end < text.size() && text.at(end - 1).isHighSurrogate()) ++end;
    bubble->SetText(text.left(end));
    if (step % 9 == 0) QApplication::processEvents();
  }
  return bubble;
}

const char* const kReply =
    "## 概览\n\n"
    "这是第一段，带 **粗体**、*斜体*、`行内代码` 和一个链接 [示例](https://example.com/a)。\n\n"
    "- 第一项\n- 第二项，含 **强调**\n  - 嵌套项\n\n"
    "1. 有序一\n2. 有序二\n\n"
    "> 引用的一段话，继续写下去。\n\n"
    "```cpp\n#include <vector>\n// 注释\nint main() {\n  std::vector<int> v{1, 2};\n"
    "  return static_cast<int>(v.size());  /* 块注释 */\n}\n```\n\n"
    "| 名称 | 数量 | 说明 |\n|:---|---:|:---:|\n| 苹果 | 3 | 红的 |\n| 梨 | 12 | 黄的，**甜** |\n\n"
    "### 小结\n\n"
    "一段很长的文字，一句接一句地写下去，其中夹着 **加粗的词**，还有 `code` 和 _下划线强调_，"
    "再写一些普通的字让它换行好几次。This paragraph also mixes English words, some *emphasis*, "
    "a second [link](https://example.org/b) and an emoji 😀 so that every kind of inline span appears "
    "near the end, where the last render of a streamed reply is most often held back. "
    "最后一句话以 **粗体结尾**。";

// The reply's last piece (markup, shorter than the throttle's limit) arrives right after a
// render: it is held back at that moment, so only finishing can show it.
TEST(FinishedReply, ACompletedReplyLooksLikeABubbleBuiltFromItsText) {
  const QString reply = QString::fromUtf8(kReply);
  const QString lastPiece = QString::fromUtf8("，还有 **一个粗体**。");
  auto bubble = StreamedUpTo(reply);
  bubble->SetText(reply + lastPiece);
  const std::string full = (reply + lastPiece).toStdString();
  auto* last = dynamic_cast<TextBlock*>(bubble->BlockWidgets().back());
  ASSERT_NE(last, nullptr);
  ASSERT_FALSE(last->Browser()->toPlainText().contains(QString::fromUtf8("一个粗体")))
      << "the test needs the last piece held back";
  const std::vector<MdBlockWidget*> streamedWidgets = bubble->BlockWidgets();

  bubble->FinishStreaming();
  Settle();
  EXPECT_EQ(bubble->BlockWidgets(), streamedWidgets) << "finishing reuses what streaming built";
  ExpectShownLikeAFreshBubble(*bubble, full);
}

// Stopped in the middle of a construct, with what had arrived but was not yet revealed shown
// in one step, as a stop does.
TEST(FinishedReply, AStoppedReplyLooksLikeABubbleBuiltFromItsText) {
  const std::string reply = kReply;
  struct Case {
    const char* name;
    const char* stopAfter;  // the reply is stopped right after the first occurrence of this
  };
  const Case cases[] = {
      {"inside bold text", "含 **强"},
      {"inside the code", "std::vector<int> v{1"},
      {"inside a table row", "| 梨 | 12 |"},
      {"inside a link", "[link](https://exa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t at = reply.find(c.stopAfter);
    ASSERT_NE(at, std::string::npos);
    const std::string arrived = reply.substr(0, at + std::string(c.stopAfter).size());
    const QString arrivedText = QString::fromStdString(arrived);
    auto bubble = StreamedUpTo(arrivedText.left(arrivedText.size() * 2 / 3));
    bubble->SetText(arrivedText);
    bubble->FinishStreaming();
    Settle();
    ExpectShownLikeAFreshBubble(*bubble, arrived);
  }
}

// Once finished, a changed text (an edit) is shown at once, not after a throttled render.
TEST(FinishedReply, AFinishedBubbleShowsAChangedTextAtOnce) {
  auto bubble = StreamedUpTo(QString::fromUtf8("一段文字。"));
  bubble->FinishStreaming();
  QPointer<MdBlockWidget> kept = bubble->BlockWidgets().front();
  const std::string edited = "一段文字。后来加上 **粗体**。";
  bubble->SetText(QString::fromStdString(edited));
  Settle();
  EXPECT_EQ(bubble->BlockWidgets().front(), kept.data());
  ExpectShownLikeAFreshBubble(*bubble, edited);
}

}  // namespace
}  // namespace ks
