// The bubble's height seen from the list: an estimate before the bubble exists, and its
// pending layout settled before a paint.
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <string>

#include "markdown/markdown_blocks.h"
#include "render/code_block.h"
#include "render/code_font.h"
#include "render/md_block_widget.h"
#include "render/message_bubble.h"
#include "render/table_block.h"

namespace ks {
namespace {

// What the list takes from its width before the text: its own side margins, a reply's
// avatar with its gap, the frame's side margins and borders, rounded up.
constexpr int kListToTextWidth = 90;
constexpr int kNarrowestText = 200;
// A code block's header row (an 11 px label between 4 px margins, and the wrap's border),
// and what the editor adds to its lines (its padding and the document's margin).
constexpr int kCodeHeadHeight = 26;
constexpr int kCodeEditorExtra = 14;
// A table row: the text with the cell's padding.
constexpr int kTableRowPadding = 10;
// Laid-out lines are taller than the font's spacing (more so with Chinese from a fallback
// font); a text block adds a few pixels below its document.
constexpr int kTextLineExtra = 4;
constexpr int kTextBlockExtra = 10;
// A row of file chips (12 px text with padding and border) below its top margin.
constexpr int kFileRowHeight = 30;
// A stored reply's folded thinking (a 12 px line in its header's margins and border) and the
// line of figures (11 px) under a reply, each with the frame's spacing.
constexpr int kFoldedThinkingHeight = 27;
constexpr int kFiguresLineHeight = 19;
// A frame with one short line.
constexpr int kSmallestBubble = 46;

// Lines of `text` when wrapped at `width` pixels, counting wide (CJK) characters double.
int WrappedLines(const std::string& text, double charWidth, int width) {
  const double perLine = std::max(8.0, width / charWidth);
  int lines = 0;
  double column = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      lines += 1 + static_cast<int>(column / perLine);
      column = 0;
      ++i;
      continue;
    }
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    column += length >= 3 ? 2 : 1;
    i += static_cast<size_t>(length);
  }
  return lines + (column > 0 ? 1 + static_cast<int>(column / perLine) : 0);
}

int EstimatedBlockHeight(const MdBlock& block, const QFontMetrics& text, const QFontMetrics& code,
                         int textWidth) {
  switch (block.kind) {
    case MdBlock::Kind::Code: {
      const int lines = 1 + static_cast<int>(std::count(block.text.begin(), block.text.end(), '\n'));
      return kCodeHeadHeight +
             std::min(CodeBlock::kMaxEditorHeight, lines * code.lineSpacing() + kCodeEditorExtra);
    }
    case MdBlock::Kind::Table: {
      const int rows = static_cast<int>(block.rows.size());
      return std::clamp(rows * (text.height() + kTableRowPadding), TableBlock::kMinTableHeight,
                        TableBlock::kMaxTableHeight);
    }
    case MdBlock::Kind::Text: break;
  }
  return WrappedLines(block.text, text.averageCharWidth(), textWidth) *
             (text.lineSpacing() + kTextLineExtra) +
         kTextBlockExtra;
}

}  // namespace

int MessageBubble::EstimatedHeight(const ChatMessage& message, int listWidth, const QFont& font) {
  const QFontMetrics text(font);
  const QFontMetrics code(CodeFont());
  const int textWidth = std::max(kNarrowestText, listWidth - kListToTextWidth);
  int height = 2 * kFrameMarginY;
  for (const MdBlock& block : SplitMarkdownBlocks(message.text)) {
    height += EstimatedBlockHeight(block, text, code, textWidth) + kBlockSpacing;
  }
  if (!message.images.empty()) height += kAttachmentRowTop + kThumbnailSide;
  else if (!message.files.empty()) height += kFileRowHeight;
  if (!message.user && !message.thinking.empty()) height += kFoldedThinkingHeight;
  if (!message.user && !message.usage.Empty()) height += kFiguresLineHeight;
  return std::max(height, kSmallestBubble);
}

void MessageBubble::FlushPendingLayout(const QWidget* top) {
  // One round of posted layout requests per level: the deepest block, then each widget up
  // to and including `top`.
  // The thinking's text block sits a level deeper than the answer's blocks.
  int levels = thinking_ != nullptr ? 2 : 1;
  for (const QWidget* w = content_; w != nullptr; w = w->parentWidget()) {
    ++levels;
    if (w == top) break;
  }
  for (int level = 0; level < levels; ++level) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

}  // namespace ks
