// What a bubble shows of its text: everything between angle brackets stays (Markdown is
// rendered without raw HTML, whether the text is the user's, a finished reply or a reply
// still streaming), and the user's own line feeds stay line breaks.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <memory>
#include <string>

#include "render/auto_height_browser.h"
#include "render/message_bubble.h"
#include "render/text_block.h"

namespace ks {
namespace {

std::string ShownText(const MessageBubble& bubble) {
  std::string out;
  for (MdBlockWidget* w : bubble.BlockWidgets()) {
    auto* text = dynamic_cast<TextBlock*>(w);
    if (text == nullptr) continue;  // code and tables show their lines anyway
    if (!out.empty()) out += "\n";
    out += text->Browser()->document()->toPlainText().toStdString();
  }
  return out;
}

std::unique_ptr<MessageBubble> Bubble(bool user, const std::string& text) {
  ChatMessage message;
  message.user = user;
  message.text = text;
  auto bubble = std::make_unique<MessageBubble>(message);
  bubble->resize(700, 300);
  bubble->show();
  return bubble;
}

struct AngleCase {
  const char* markdown;
  const char* shown;
};

const AngleCase kAngleCases[] = {
    {"In Rust, use Vec<String> for a list… std::vector<int> v;",
     "In Rust, use Vec<String> for a list… std::vector<int> v;"},
    {"if a<b and c>d\n\nthen b>a", "if a<b and c>d\nthen b>a"},
    {"<div>\n\ninside\n\n</div>", "<div>\ninside\n</div>"},
    {"before <!-- a note --> after\n\n<!--\n\nstill here -->",
     "before <!-- a note --> after\n<!--\nstill here -->"},
    {"see <https://example.com/a> now", "see https://example.com/a now"},
    {"code `a<b>` and `<T>`, <b>bold</b>", "code a<b> and <T>, <b>bold</b>"},
    {"第一段。\n\n<span>中文</span> Option<T>\n\n结束", "第一段。\n<span>中文</span> Option<T>\n结束"},
};

TEST(MessageTextShown, AngleBracketsAreTextInEveryWayABubbleIsRendered) {
  for (const AngleCase& c : kAngleCases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(ShownText(*Bubble(true, c.markdown)), c.shown) << "the user's own message";
    EXPECT_EQ(ShownText(*Bubble(false, c.markdown)), c.shown) << "a stored reply";

    // Streamed as the chat panel feeds it; the last step comes after the re-parse
    // throttle has passed, so it shows the whole text before the reply is finished.
    auto streamed = Bubble(false, "");
    const QString full = QString::fromUtf8(c.markdown);
    for (qsizetype end = 1; end < full.size(); end += 2) streamed->SetText(full.left(end));
    QTest::qWait(100);
    streamed->SetText(full);
    EXPECT_EQ(ShownText(*streamed), c.shown) << "while streaming";
    streamed->FinishStreaming();
    EXPECT_EQ(ShownText(*streamed), c.shown) << "a finished reply";
    EXPECT_EQ(streamed->Message().text, c.markdown);
  }
}

TEST(MessageTextShown, TheUsersLineFeedsStayLineBreaks) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"line one\nline two", "line one\nline two"},
      {"第一行\r\n第二行\n\n新段落\n- 列表\n- 二", "第一行\n第二行\n新段落\n列表\n二"},
      {"> quoted\n> still quoted\nlazy", "quoted\nstill quoted\nlazy"},
      {"text\n```\ncode\n```\nafter\nend", "text\nafter\nend"},  // the code block is no text block
  };
  for (const auto& c : cases) {
    auto bubble = Bubble(true, c.typed);
    EXPECT_EQ(ShownText(*bubble), c.shown) << c.typed;
    EXPECT_EQ(bubble->Message().text, c.typed) << "kept as typed";
  }
  // A reply's single line feed is still Markdown's soft break.
  EXPECT_EQ(ShownText(*Bubble(false, "line one\nline two")), "line one line two");
}

}  // namespace
}  // namespace ks
