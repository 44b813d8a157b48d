#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>
#include <string>

#include "render/md_block_widget.h"
#include "render/message_bubble.h"

namespace ks {
namespace {

// The code block's colours in the application's style sheet.
const QColor kHeadColour(0x21, 0x26, 0x30);
const QColor kFrameColour(0x1A, 0x1D, 0x22);
const QColor kFrameBorderColour(0x2F, 0x34, 0x3B);

const char* const kTextWithCode = "看这段：\n\n```py\nxs.sort()\nprint(xs)\n```\n\n结束。";

void SettleEvents() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The head, the frame and the frame's border as the bubble's pixels on the screen show them
// (what streaming painted, piece by piece). The head is sampled in its middle (between the
// labels and the copy button), the frame where the rounded top corner of the editor leaves
// it uncovered, the border halfway down the left edge.
struct CodeColours {
  QColor head;
  QColor frame;
  QColor border;
};

CodeColours ShownCodeColours(MessageBubble& bubble) {
  const QImage image = bubble.windowHandle()->screen()->grabWindow(bubble.winId()).toImage();
  QWidget* wrap = bubble.findChild<QWidget*>("CodeWrap");
  QWidget* head = bubble.findChild<QWidget*>("CodeHead");
  EXPECT_NE(wrap, nullptr);
  EXPECT_NE(head, nullptr);
  if (wrap == nullptr || head == nullptr) return {};
  const QWidget* editor = wrap->findChild<QPlainTextEdit*>();
  const QPoint origin = wrap->mapTo(&bubble, QPoint(0, 0));
  return {image.pixelColor(origin + head->geometry().center()),
          image.pixelColor(origin + editor->pos() + QPoint(1, 1)),
          image.pixelColor(origin + QPoint(0, wrap->height() / 2))};
}

void ExpectThemeColours(MessageBubble& bubble, const std::string& when) {
  const CodeColours shown = ShownCodeColours(bubble);
  EXPECT_EQ(shown.head.name().toStdString(), kHeadColour.name().toStdString()) << when << ": head";
  EXPECT_EQ(shown.frame.name().toStdString(), kFrameColour.name().toStdString()) << when << ": frame";
  EXPECT_EQ(shown.border.name().toStdString(), kFrameBorderColour.name().toStdString()) << when << ": border";
}

TEST(BubbleCodeColours, AUsersCodeKeepsTheThemesColours) {
  ChatMessage message;
  message.user = true;
  message.text = kTextWithCode;
  MessageBubble bubble(message);
  bubble.resize(700, 300);
  bubble.show();
  SettleEvents();
  ExpectThemeColours(bubble, "user's message");
}

TEST(BubbleCodeColours, AReplysCodeKeepsTheThemesColoursWhileStreamingAndAfter) {
  MessageBubble bubble(ChatMessage{});
  bubble.resize(700, 300);
  bubble.show();
  const QString text = QString::fromUtf8(kTextWithCode);
  for (qsizetype shown = 4; shown < text.size(); shown += 4) {
    bubble.SetText(text.left(shown));
    SettleEvents();
  }
  bubble.SetText(text);
  SettleEvents();
  ExpectThemeColours(bubble, "streaming");
  bubble.FinishStreaming();
  SettleEvents();
  ExpectThemeColours(bubble, "finished");
}

// The blocks paint the bubble's fill behind themselves and the frame's style sheet paints it
// around them: both must show one colour, or every block would sit on a visible patch.
TEST(BubbleCodeColours, BlocksSitOnTheBubblesOwnFill) {
  for (const bool user : {true, false}) {
    SCOPED_TRACE(user ? "user's message" : "reply");
    ChatMessage message;
    message.user = user;
    message.text = "短句。";
    MessageBubble bubble(message);
    bubble.resize(700, 200);
    bubble.show();
    SettleEvents();
    // The pointer of the offscreen screen rests on the bubble; away from it, no action row
    // floats over the block's end.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bubble, &leave);
    SettleEvents();
    ASSERT_EQ(bubble.BlockWidgets().size(), 1u);
    const QImage image = bubble.windowHandle()->screen()->grabWindow(bubble.winId()).toImage();
    const QWidget* frame = bubble.findChild<QWidget*>("Bubble");
    const QWidget* block = bubble.BlockWidgets().front();
    const QPoint padding = frame->mapTo(&bubble, QPoint(5, frame->height() / 2));
    // The right end of the short line's block: no glyph there.
    const QPoint behindBlock = block->mapTo(&bubble, QPoint(block->width() - 3, block->height() / 2));
    EXPECT_EQ(image.pixelColor(behindBlock).name().toStdString(),
              image.pixelColor(padding).name().toStdString());
  }
}

}  // namespace
}  // namespace ks
