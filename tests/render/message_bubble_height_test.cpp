// The bubble's height as the list sees it: the estimate that stands in for a bubble not
// built yet, and the layout flush that lets one paint show a grown bubble's final size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include "render/message_bubble.h"

namespace ks {
namespace {

std::string PngBase64(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string CodeLines(int lines) {
  std::string code = "```cpp\n";
  for (int i = 0; i < lines; ++i) code += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return code + "```";
}

std::string TableRows(int rows) {
  std::string table = "| 名称 | 数量 |\n| --- | --- |\n";
  for (int i = 0; i < rows; ++i) table += "| 项目" + std::to_string(i) + " | " + std::to_string(i) + " |\n";
  return table;
}

// A list like the chat's: bubbles in a column inside a scroll area.
struct List {
  List() {
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host = new QWidget(&area);
    column = new QVBoxLayout(host);
    column->setContentsMargins(4, 6, 8, 6);
    column->addStretch(1);
    area.setWidget(host);
    area.resize(760, 500);
    area.show();
  }
  MessageBubble* Add(const ChatMessage& message) {
    auto* bubble = new MessageBubble(message, host);
    column->insertWidget(column->count() - 1, bubble);
    return bubble;
  }
  void Settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      QTest::qWait(5);
    }
  }
  QScrollArea area;
  QWidget* host = nullptr;
  QVBoxLayout* column = nullptr;
};

TEST(MessageBubbleHeight, TheEstimateIsNearTheBuiltHeight) {
  ChatMessage picture;
  picture.user = true;
  picture.images.push_back(ImageAttachment{});
  picture.images.back().name = "a.png";
  picture.images.back().b64 = PngBase64(400, 300);
  ChatMessage file;
  file.files.push_back(FileAttachment{});
  file.files.back().name = "notes.txt";
  file.text = "附上文件。";
  ChatMessage thought;
  thought.thinking = Repeated("先想一想。", 30);
  thought.thinkingMs = 4200;
  thought.usage.firstTokenMs = 300;
  thought.usage.totalMs = 5100;
  const struct {
    const char* name;
    bool user;
    std::string text;
    const ChatMessage* base;  // attachments, thinking, figures
  } cases[] = {
      {"one short line", true, "你好", nullptr},
      {"long prose", false, Repeated("The quick brown fox jumps over the lazy dog. ", 40), nullptr},
      {"Chinese paragraphs", false,
       Repeated("这是一段比较长的中文回答，用来估计换行后的高度。", 12) + "\n\n" + Repeated("第二段。", 30),
       nullptr},
      {"short code", false, "看代码：\n\n" + CodeLines(6), nullptr},
      {"code taller than its cap", false, CodeLines(200), nullptr},
      {"table", false, TableRows(6), nullptr},
      {"a picture", true, "", &picture},
      {"a file", false, "", &file},
      {"a short answer under folded thinking, figures below", false, "好的。", &thought},
  };
  List list;
  for (const auto& c : cases) {
    ChatMessage message = c.base ? *c.base : ChatMessage{};
    message.user = c.user;
    if (!c.text.empty()) message.text = c.text;
    MessageBubble* bubble = list.Add(message);
    list.Settle();
    const int built = bubble->height();
    const int estimate =
        MessageBubble::EstimatedHeight(message, list.area.viewport()->width(), list.host->font());
    // Close enough that a placeholder hardly moves the list when its bubble replaces it.
    EXPECT_GT(estimate, built * 2 / 3) << c.name << ": built " << built;
    EXPECT_LT(estimate, built * 3 / 2) << c.name << ": built " << built;
  }
}

TEST(MessageBubbleHeight, AWiderListEstimatesProseLower) {
  ChatMessage message;
  message.text = Repeated("这是一段比较长的中文回答。", 40);
  const QFont font = QApplication::font();
  EXPECT_GT(MessageBubble::EstimatedHeight(message, 500, font),
            MessageBubble::EstimatedHeight(message, 1200, font));
}

// The flush hands the grown bubble's size up to the list at once: the list's scroll range
// already covers the new text before any paint or turn of the event loop.
TEST(MessageBubbleHeight, AFlushSettlesTheListAroundAGrownBubble) {
  List list;
  ChatMessage reply;
  MessageBubble* bubble = list.Add(reply);
  const QString first = QString::fromUtf8("第一行到了。");
  bubble->SetText(first);  // the text block exists and is shown before the reply grows
  list.Settle();
  const int rangeBefore = list.area.verticalScrollBar()->maximum();
  bubble->SetText(first + QString::fromStdString(Repeated("这是一行新到的文字。\n\n", 60)));
  bubble->FlushPendingLayout(list.area.viewport());
  const int rangeFlushed = list.area.verticalScrollBar()->maximum();
  list.Settle();
  EXPECT_GT(rangeFlushed, rangeBefore + 500);
  EXPECT_EQ(rangeFlushed, list.area.verticalScrollBar()->maximum()) << "the flush left layout work for later";
}

}  // namespace
}  // namespace ks
