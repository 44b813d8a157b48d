// A reply's thinking above its answer: live while it streams, folded once the answer begins,
// opened and closed by mouse and keyboard, and folded from the start for a stored reply.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "conversation/usage_text.h"
#include "render/auto_height_browser.h"
#include "render/message_bubble.h"
#include "render/text_block.h"
#include "render/thinking_section.h"

namespace ks {
namespace {

// Reads the text from the body's own document, so it works while the section is folded too.
// Paragraphs come back joined by one line feed, whatever blank lines the Markdown had between
// them.
QString Shown(const ThinkingSection& section) { return section.Body()->Browser()->toPlainText(); }

// Builds a reply that is complete when its bubble is constructed, so no streaming calls are
// needed. An empty `thinking` yields no section at all, and `std::nullopt` means the time was not
// measured, which differs from a measured 0.
ChatMessage StoredReply(const std::string& thinking, std::optional<std::uint64_t> thinkingMs) {
  ChatMessage m;
  m.text = "答案";
  m.thinking = thinking;
  m.thinkingMs = thinkingMs;
  return m;
}

TEST(ThinkingSection, StreamsLiveThenFoldsWhenTheAnswerBegins) {
  MessageBubble bubble(ChatMessage{});
  bubble.resize(800, 300);
  bubble.show();
  ASSERT_EQ(bubble.Thinking(), nullptr) << "no section before any thinking";

  // The section is created by the first piece. The second must join it with no separator, since
  // pieces can break in the middle of a sentence.
  bubble.AppendThinking(QString::fromUtf8("先想"));
  bubble.AppendThinking(QString::fromUtf8("一想"));
  ThinkingSection* section = bubble.Thinking();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->IsLive());
  EXPECT_TRUE(section->IsOpen());
  EXPECT_TRUE(section->Body()->isVisible());
  // Expects less than a second to have passed since the first piece.
  EXPECT_EQ(section->HeaderText(), QString::fromUtf8("思考中… 0 秒"));
  EXPECT_EQ(Shown(*section), QString::fromUtf8("先想一想"));
  EXPECT_EQ(bubble.Message().thinking, "先想一想");
  EXPECT_EQ(bubble.Message().text, "") << "thinking is no part of the answer";
  EXPECT_GT(bubble.findChild<QFrame*>("Bubble")->minimumWidth(), 200) << "the thinking is not squeezed";

  // The header counts up by itself while the model thinks.
  const QRegularExpression counted(QString::fromUtf8("^思考中… [1-9]\\d* 秒$"));
  // The pattern refuses 0, so this passes only once the header has moved on from its first value.
  // qWaitFor runs the event loop, without which no timer could fire, and returns as soon as the
  // match succeeds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return counted.match(section->HeaderText()).hasMatch(); }, 3000))
      << section->HeaderText().toStdString();

  // The caller supplies the final duration, which replaces the live count: 2400 ms becomes 2 whole
  // seconds, however long the wait above took.
  bubble.FoldThinking(2400);
  bubble.SetText(QString::fromUtf8("答案"));
  EXPECT_FALSE(section->IsLive());
  EXPECT_FALSE(section->IsOpen());
  EXPECT_FALSE(section->Body()->isVisible());
  EXPECT_EQ(section->HeaderText(), QString::fromUtf8("已思考 2 秒"));
  EXPECT_EQ(bubble.Message().text, "答案");
  EXPECT_EQ(Shown(*section), QString::fromUtf8("先想一想")) << "folded, not dropped";
}

// Seconds are cut off, not rounded: 65900 ms reads 65, and 999 ms is still under one second.
// Minutes are not split out.
TEST(ThinkingSection, SaysHowLongItThought) {
  const struct {
    std::optional<std::uint64_t> ms;
    const char* header;
  } cases[] = {
      {0, "已思考（不到 1 秒）"}, {999, "已思考（不到 1 秒）"}, {1000, "已思考 1 秒"},
      {65900, "已思考 65 秒"},    {std::nullopt, "思考过程"},  // a stored reply that did not measure it
  };
  for (const auto& c : cases) {
    MessageBubble bubble(StoredReply("想过了", c.ms));
    ASSERT_NE(bubble.Thinking(), nullptr);
    EXPECT_EQ(bubble.Thinking()->HeaderText(), QString::fromUtf8(c.header));
    EXPECT_FALSE(bubble.Thinking()->IsOpen()) << "a stored reply's thinking starts folded";
    EXPECT_FALSE(bubble.Thinking()->IsLive());
  }
}

TEST(ThinkingSection, OpensAndClosesByMouseAndKeyboard) {
  MessageBubble bubble(StoredReply("第一步\n\n第二步", 3000));
  bubble.resize(800, 300);
  bubble.show();
  // Body visibility depends on the whole parent chain being shown, so the bubble must be on screen
  // before the clicks.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
  ThinkingSection* section = bubble.Thinking();
  ASSERT_NE(section, nullptr);
  QWidget* header = section->Header();

  QTest::mouseClick(header, Qt::LeftButton);
  EXPECT_TRUE(section->IsOpen());
  EXPECT_TRUE(section->Body()->isVisible());
  EXPECT_EQ(Shown(*section), QString::fromUtf8("第一步\n第二步"));
  QTest::mouseClick(header, Qt::RightButton);
  EXPECT_TRUE(section->IsOpen()) << "only the left button toggles";
  QTest::mouseClick(header, Qt::LeftButton);
  EXPECT_FALSE(section->IsOpen());

  EXPECT_EQ(header->focusPolicy(), Qt::StrongFocus);
  header->setFocus();
  bool open = false;
  // The section starts closed, so three toggles leave it open, and the key A below is then checked
  // against an open section.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
    QTest::keyClick(header, key);
    open = !open;
    EXPECT_EQ(section->IsOpen(), open) << "key " << key;
  }
  QTest::keyClick(header, Qt::Key_A);
  EXPECT_EQ(section->IsOpen(), open) << "other keys leave it";
  EXPECT_EQ(section->HeaderText(), QString::fromUtf8("已思考 3 秒")) << "toggling keeps the header";
}

TEST(ThinkingSection, TextIsCopiedApartFromTheAnswer) {
  MessageBubble bubble(StoredReply("只在思考里", 1200));
  bubble.resize(800, 300);
  bubble.show();
  bubble.Thinking()->SetOpen(true);
  // Selecting all in the body's browser covers the thinking alone, so the clipboard must not pick
  // up the answer.
  AutoHeightBrowser* browser = bubble.Thinking()->Body()->Browser();
  EXPECT_TRUE(browser->textInteractionFlags() & Qt::TextSelectableByMouse);
  browser->selectAll();
  browser->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("只在思考里"));
  EXPECT_EQ(bubble.Message().text, "答案");
}

// A reply that ends while the model still thinks keeps what it has, open, and stops counting.
TEST(ThinkingSection, AReplyEndedWhileThinkingKeepsItOpen) {
  // FoldThinking is not called here, which is why the section remains open. The bubble began with
  // an empty message, so the 1500 ms reach the header through ShowFigures, cut to 1 second.
  MessageBubble bubble(ChatMessage{});
  bubble.show();
  bubble.AppendThinking(QString::fromUtf8("还没想完"));
  ChatMessage finished;
  finished.text = "（已停止）";
  finished.thinking = "还没想完";
  finished.thinkingMs = 1500;
  finished.usage.firstTokenMs = 300;
  bubble.SetText(QString::fromUtf8("（已停止）"));
  bubble.ShowFigures(finished);
  bubble.FinishStreaming();
  ThinkingSection* section = bubble.Thinking();
  EXPECT_FALSE(section->IsLive());
  EXPECT_TRUE(section->IsOpen());
  EXPECT_EQ(section->HeaderText(), QString::fromUtf8("已思考 1 秒"));
  EXPECT_EQ(Shown(*section), QString::fromUtf8("还没想完"));
  ASSERT_NE(bubble.FiguresLine(), nullptr);
  // Only the first-token time was set, so the line holds that one figure: 300 ms as 0.3 seconds.
  EXPECT_EQ(bubble.FiguresLine()->text(), QString::fromUtf8("首字 0.3 秒"));
}

TEST(ReplyFiguresLine, ShownUnderRepliesThatHaveFigures) {
  ChatMessage measured = StoredReply("", std::nullopt);
  measured.usage.firstTokenMs = 800;
  measured.usage.totalMs = 2800;
  measured.usage.completionTokens = 40;
  MessageBubble stored(measured);
  ASSERT_NE(stored.FiguresLine(), nullptr);
  // Compared with the formatter's own output, so a change of wording there does not break this
  // test.
  EXPECT_EQ(stored.FiguresLine()->text().toStdString(), FormatReplyFigures(measured));
  EXPECT_EQ(stored.Thinking(), nullptr) << "no thinking, no section";

  MessageBubble old(StoredReply("", std::nullopt));
  EXPECT_EQ(old.FiguresLine(), nullptr) << "an old reply without figures shows no line";

  // Same figures as the stored reply; only the user flag differs, so that flag alone suppresses
  // the line.
  ChatMessage question = measured;
  question.user = true;
  MessageBubble user(question);
  EXPECT_EQ(user.FiguresLine(), nullptr);
}

}  // namespace
}  // namespace ks
