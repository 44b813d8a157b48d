// An awaited reply warms the block widgets up off screen while it waits for its first
// words: every kind is built and painted once per process, nothing is shown and nothing
// is left behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/code_block.h"
#include "render/message_bubble.h"
#include "render/table_block.h"
#include "render/text_block.h"

namespace ks {
namespace {

// Counts, by block kind, the block widgets painted and those shown as (or in) a window.
class BlockEvents : public QObject {
 public:
  BlockEvents() { QCoreApplication::instance()->installEventFilter(this); }
  ~BlockEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint && event->type() != QEvent::Show) return false;
    const char* kind = dynamic_cast<CodeBlock*>(watched)    ? "code"
                       : dynamic_cast<TableBlock*>(watched) ? "table"
                       : dynamic_cast<TextBlock*>(watched)  ? "text"
                                                            : nullptr;
    if (kind == nullptr) return false;
    (event->type() == QEvent::Paint ? painted : shown)[kind]++;
    blocks.push_back(static_cast<QWidget*>(watched));
    return false;
  }
  std::map<std::string, int> painted;
  std::map<std::string, int> shown;
  std::vector<QPointer<QWidget>> blocks;
};

void RunEvents() {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(BlockWarmUp, AnAwaitedReplyPaintsEachBlockKindOnceOffScreen) {
  const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
  BlockEvents events;
  {
    ChatMessage answered;
    answered.text = "已有的回答。";
    MessageBubble stored(answered);
    RunEvents();
    EXPECT_TRUE(events.painted.empty()) << "a stored message waits for nothing";
  }
  auto awaited = std::make_unique<MessageBubble>(ChatMessage{});
  RunEvents();
  EXPECT_GE(events.painted["text"], 1);
  EXPECT_GE(events.painted["code"], 1);
  EXPECT_GE(events.painted["table"], 1);
  EXPECT_TRUE(events.shown.empty()) << "nothing of the warm-up appears on screen";
  for (const QPointer<QWidget>& block : events.blocks) EXPECT_TRUE(block.isNull()) << "no block is kept";
  EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore + 1);  // the bubble

  events.painted.clear();
  MessageBubble another(ChatMessage{});
  RunEvents();
  EXPECT_TRUE(events.painted.empty()) << "once per process";
}

}  // namespace
}  // namespace ks
