/*
 * Pushes a small Markdown sample through the block widgets without showing them, one block per
 * turn of the event loop. The entry point splits the sample and posts the first step; WarmUpFrom
 * then handles one block and posts itself for the next until the index reaches the end. The
 * pending lambda shares ownership of the block list, which is freed after the last step.
 */
#include "render/block_warm_up.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <memory>
#include <vector>

#include "markdown/markdown_blocks.h"
#include "render/code_block.h"
#include "render/table_block.h"
#include "render/text_block.h"
#include "theme/palette.h"

namespace ks {
namespace {

// Every kind of span a reply's blocks use, in Chinese and English.
constexpr const char* kSample =
    "## 标题 Heading\n\n### 小节 Section\n\n"
    "正文 text, **粗体 bold**, *斜体 italic*, `代码 code` and [链接 link](https://example.com).\n\n"
    "- 列表 item\n\n"
    "```cpp\nint main() {  // 中文注释\n  return 0;\n}\n```\n\n"
    "| 名称 | value |\n|:---|---:|\n| 甲 | 1 |\n";

std::unique_ptr<MdBlockWidget> NewBlockWidget(MdBlock::Kind kind) {
  switch (kind) {
    case MdBlock::Kind::Code: return std::make_unique<CodeBlock>();
    case MdBlock::Kind::Table: return std::make_unique<TableBlock>();
    case MdBlock::Kind::Text: break;
  }
  return std::make_unique<TextBlock>();
}

// Builds, lays out and paints a hidden block into an image, then drops it.
void WarmUp(const MdBlock& block) {
  std::unique_ptr<MdBlockWidget> widget = NewBlockWidget(block.kind);
  widget->SetBackdrop(palette::Colour(palette::kReplyBubble));
  widget->resize(600, 200);
  widget->Reset(block);
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  widget->render(&image);
}

void WarmUpFrom(std::shared_ptr<const std::vector<MdBlock>> blocks, size_t next) {
  if (next >= blocks->size()) return;
  WarmUp((*blocks)[next]);
  QTimer::singleShot(0, QCoreApplication::instance(), [blocks, next] { WarmUpFrom(blocks, next + 1); });
}

}  // namespace

void WarmUpBlockWidgetsWhenIdle() {
  static bool started = false;
  // The application check comes before the flag is set, so a call made too early does not use up
  // the single run and a later call can still start it.
  if (started || QCoreApplication::instance() == nullptr) return;
  started = true;
  auto blocks = std::make_shared<const std::vector<MdBlock>>(SplitMarkdownBlocks(kSample));
  QTimer::singleShot(0, QCoreApplication::instance(), [blocks] { WarmUpFrom(blocks, 0); });
}

}  // namespace ks
