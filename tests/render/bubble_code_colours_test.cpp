#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>
#include <string>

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

}  // namespace
}  // namespace ks
