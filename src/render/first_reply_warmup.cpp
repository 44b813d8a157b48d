#include "render/first_reply_warmup.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "conversation/chat_message.h"
#include "render/code_highlighter.h"
#include "render/message_bubble.h"

namespace ks {
namespace {

constexpr int kWarmUpWidth = 820;

// Each sample holds the usual ingredients of its kind: Chinese and Latin text, emphasis,
// inline code, a heading, a link, a list; code with a comment and a string. No formulas: the
// formula fonts, once registered, stay with the process even after a conversation is closed,
// so only a reply that shows formulas loads them.
const char* const kTextSample =
    "## 小结\n\n这是一段**加粗**、*斜体*和 `inline_code()` 的说明，含数字 123、标点（，。：；！？）与"
    "链接 https://example.com。\n\n- 第一项 item\n- 第二项 ~~旧~~ 新\n\n> 引用的一句话。\n";
const char* const kCodeSample =
    "```python\n# 计算平方\ndef square(x: int) -> int:\n    return x * x  # 返回 \"结果\"\n```\n";
const char* const kTableSample =
    "| 名称 | Value | 说明 |\n|:--|--:|:-:|\n| 甲 | 1.5 | `a` |\n| 乙 | 20 | **b** |\n";

// Streams `sample` into a hidden reply bubble the way a reply arrives (after some thinking,
// when `thinks`), then draws it.
void DrawSampleReply(const char* sample, bool thinks = false) {
  auto bubble = std::make_unique<MessageBubble>(ChatMessage{});
  bubble->resize(kWarmUpWidth, 200);
  if (thinks) {
    bubble->AppendThinking(QString::fromUtf8("先想一想：用户要什么？"));
    bubble->FoldThinking(1200);
  }
  bubble->SetText(QString::fromUtf8(sample));
  bubble->resize(kWarmUpWidth, bubble->sizeHint().height());
  QImage canvas(bubble->size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  bubble->render(&painter);
}

void RunStep(QPointer<QObject> owner, int step) {
  if (!owner) return;
  switch (step) {
    case 0: DrawSampleReply(kTextSample, true); break;
    case 1: DrawSampleReply(kCodeSample); break;
    case 2: DrawSampleReply(kTableSample); break;
    case 3:
      for (const char* lang : {"cpp", "javascript", "bash", "json", "html", "yaml", "sql"}) {
        CodeHighlighter::CompileRules(lang);
      }
      break;
    default: return;
  }
  QTimer::singleShot(0, owner, [owner, step] { RunStep(owner, step + 1); });
}

}  // namespace

void WarmUpReplyRendering(QObject* owner) {
  QPointer<QObject> guard(owner);
  QTimer::singleShot(0, owner, [guard] { RunStep(guard, 0); });
}

}  // namespace ks
