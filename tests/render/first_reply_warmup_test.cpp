// Warming up for the first reply builds and draws sample replies out of sight: it must leave
// no widget behind, load the fonts a reply draws with, and stop when its owner goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSet>
#include <set>
#include <string>

#include "conversation/chat_message.h"
#include "mapped_font_files.h"
#include "render/first_reply_warmup.h"
#include "render/message_bubble.h"

namespace ks {
namespace {

using test::MappedFontFiles;

void RunEvents() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

QSet<QWidget*> AllWidgets() {
  const QWidgetList all = QApplication::allWidgets();
  return QSet<QWidget*>(all.begin(), all.end());
}

TEST(FirstReplyWarmUp, StopsWithItsOwnerBeforeItBegins) {
  const std::set<std::string> atStart = MappedFontFiles();
  {
    QObject owner;
    WarmUpReplyRendering(&owner);
  }
  RunEvents();
  EXPECT_EQ(MappedFontFiles(), atStart) << "a step ran after its owner was gone";
}

// A reply drawn after the warm-up opens no font file of its own: the warm-up loaded them all.
TEST(FirstReplyWarmUp, LoadsTheFontsAReplyDrawsWithAndLeavesNoWidgetBehind) {
  const QSet<QWidget*> before = AllWidgets();
  const std::set<std::string> atStart = MappedFontFiles();
  QObject owner;
  WarmUpReplyRendering(&owner);
  RunEvents();
  EXPECT_EQ(AllWidgets(), before);
  const std::set<std::string> warmed = MappedFontFiles();
  EXPECT_GT(warmed.size(), atStart.size()) << "the warm-up loaded no font";

  ChatMessage reply;
  reply.text =
      "### 结果\n\n用 **二分查找** 找到 *目标*，调用 `find(x)` 即可。\n\n- 第一步\n- 第二步\n\n"
      "```cpp\n// 查找\nint find(int x) { return x * 2; }\n```\n\n| 列 | 值 |\n|--|--|\n| 甲 | 3 |\n";
  MessageBubble bubble(reply);
  bubble.resize(820, bubble.sizeHint().height());
  QImage canvas(bubble.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  bubble.render(&painter);
  painter.end();
  std::set<std::string> opened;
  for (const std::string& file : MappedFontFiles()) {
    if (warmed.count(file) == 0) opened.insert(file);
  }
  EXPECT_TRUE(opened.empty()) << "the reply still opened " << *opened.begin();
}

}  // namespace
}  // namespace ks
