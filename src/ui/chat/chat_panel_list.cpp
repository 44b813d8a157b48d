// The message list: bubbles are added, cleared, and — in a long conversation — built only as
// they come into view. An older message starts as a placeholder of about its height; once
// the placeholder nears the visible part of the list it is replaced by the real bubble, and
// whatever the user is looking at is held in place while that changes heights above it.
#include <QFontMetrics>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "log/boot_log.h"
#include "render/code_font.h"
#include "markdown/markdown_blocks.h"
#include "render/message_bubble.h"
#include "ui/chat/chat_panel.h"
#include "ui/common/release_memory_later.h"

namespace ks {

namespace {

// Stands in for the bubble of messages[index] until it is needed: an empty space of
// about the bubble's height (a layout item, not a widget, so hundreds of them cost nothing).
class BubblePlaceholder : public QSpacerItem {
 public:
  BubblePlaceholder(size_t index, int estimatedHeight)
      : QSpacerItem(0, estimatedHeight, QSizePolicy::Minimum, QSizePolicy::Fixed), messageIndex(index) {}
  const size_t messageIndex;
};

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

constexpr int kBuildAheadScreens = 1;  // bubbles are built this many view heights ahead
constexpr int kMinBuiltMessages = 8;   // the newest ones are always built at once

}  // namespace

MessageBubble* ChatPanel::NewBubble(const ChatMessage& message) {
  Trace("cp: addbubble enter");
  auto* bubble = new MessageBubble(message, messagesHost);
  connect(bubble, &MessageBubble::ImageClicked, this, [this](const QString& path) {
    if (!path.isEmpty()) emit Notice(path);
  });
  const std::vector<ImageAttachment> images = message.images;
  const std::vector<FileAttachment> files = message.files;
  connect(bubble, &MessageBubble::FileClicked, this,
          [this, images, files](const QString& path, int imageIndex) {
            if (imageIndex >= 0 && imageIndex < static_cast<int>(images.size())) {
              OpenAttachment(path, QString::fromLatin1(images[imageIndex].b64.c_str()),
                             QString::fromStdString(images[imageIndex].name), AttachmentKind::Image);
              return;
            }
            // The chip shows the file's name; the opener must get a file of that kind.
            QString name;
            const std::wstring clicked = path.toStdWString();
            for (const FileAttachment& file : files) {
              if (file.path == clicked) {
                name = QString::fromStdString(file.name);
                break;
              }
            }
            OpenAttachment(path, QString(), name, AttachmentKind::File);
          });
  return bubble;
}

void ChatPanel::AddBubble(const ChatMessage& message, bool streaming) {
  MessageBubble* bubble = NewBubble(message);
  messagesLayout->insertWidget(messagesLayout->count() - 1, bubble);
  // Only a request this panel starts owns a bubble; an empty reply loaded from a file is
  // shown as it is and never locks the panel.
  if (streaming) streamBubble = bubble;
  UpdateEmptyHint();
}

void ChatPanel::ClearBubbles() {
  while (messagesLayout->count() > 1) {
    QLayoutItem* item = messagesLayout->takeAt(0);
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;  // a placeholder goes with its item
  }
  ReleaseMemoryAfterPendingDeletions(this);
  placeholders = 0;
  scrollAnchor = nullptr;
  streamIndex = -1;
  streamBubble = nullptr;
  streamText.clear();
  revealed = 0;
  UpdateEmptyHint();
}

void ChatPanel::AddMessageBubbles() {
  // The newest messages fill the view (and the screen above it) at once; older ones wait
  // as placeholders. A short conversation is built completely.
  const int viewHeight = scrollArea->viewport()->height() > 50 ? scrollArea->viewport()->height() : 900;
  int budget = (1 + kBuildAheadScreens) * viewHeight;
  size_t firstBuilt = messages.size();
  while (firstBuilt > 0 && (budget > 0 || messages.size() - firstBuilt < kMinBuiltMessages)) {
    --firstBuilt;
    budget -= EstimateBubbleHeight(messages[firstBuilt]);
  }
  for (size_t i = 0; i < firstBuilt; ++i) {
    messagesLayout->insertItem(messagesLayout->count() - 1, new BubblePlaceholder(i, EstimateBubbleHeight(messages[i])));
  }
  placeholders = static_cast<int>(firstBuilt);
  for (size_t i = firstBuilt; i < messages.size(); ++i) AddBubble(messages[i]);
}

int ChatPanel::EstimateBubbleHeight(const ChatMessage& message) const {
  const QFontMetrics text(font());
  const QFontMetrics code(CodeFont());
  const int width = std::max(200, scrollArea->viewport()->width() - 90);
  int height = 18;  // the frame's margins
  for (const MdBlock& block : SplitMarkdownBlocks(message.text)) {
    switch (block.kind) {
      case MdBlock::Kind::Code: {
        const int lines = 1 + static_cast<int>(std::count(block.text.begin(), block.text.end(), '\n'));
        height += 26 + std::min(460, lines * code.lineSpacing() + 14);
        break;
      }
      case MdBlock::Kind::Table:
        height += std::min(380, std::max(64, static_cast<int>(block.rows.size()) * (text.height() + 10)));
        break;
      case MdBlock::Kind::Text:
        height += WrappedLines(block.text, text.averageCharWidth(), width) * (text.lineSpacing() + 4) + 10;
        break;
    }
    height += 6;
  }
  if (!message.images.empty()) height += 224;
  else if (!message.files.empty()) height += 30;
  return std::max(height, 46);
}

void ChatPanel::BuildBubblesInView() {
  if (placeholders == 0 || buildingBubbles || !scrollArea) return;
  buildingBubbles = true;
  const int top = scrollArea->verticalScrollBar()->value();
  const int view = scrollArea->viewport()->height();
  const int from = top - kBuildAheadScreens * view;
  const int to = top + (1 + kBuildAheadScreens) * view;
  // The first item in view: when heights above it change, it is held where it is (a
  // placeholder's place is then held by its bubble).
  int first = 0;
  while (first + 1 < messagesLayout->count() && messagesLayout->itemAt(first)->geometry().bottom() < top) ++first;
  const int firstOffset = messagesLayout->itemAt(first)->geometry().y() - top;
  bool aboveChanges = false;
  bool built = false;
  for (int i = 0; i + 1 < messagesLayout->count(); ++i) {
    auto* placeholder = dynamic_cast<BubblePlaceholder*>(messagesLayout->itemAt(i));
    if (!placeholder) continue;
    const QRect area = placeholder->geometry();
    if (area.bottom() < from || area.y() > to) continue;
    if (!built) NoteMoveAwayBeforeResize();
    built = true;
    aboveChanges = aboveChanges || i <= first;
    const size_t index = placeholder->messageIndex;
    delete messagesLayout->takeAt(i);
    messagesLayout->insertWidget(i, NewBubble(messages[index]));
    --placeholders;
  }
  QWidget* held = first + 1 < messagesLayout->count() ? messagesLayout->itemAt(first)->widget() : nullptr;
  if (aboveChanges && held && !scrollAnchor) {
    scrollAnchor = held;
    scrollAnchorOffset = firstOffset;
  }
  buildingBubbles = false;
}

void ChatPanel::KeepAnchorInPlace() {
  if (!scrollAnchor || !scrollArea) return;
  // A bubble built a moment ago is shown, and given its place in the list, on the next
  // turn of the loop; held on before that, the view would jump to the top of the list.
  if (!scrollAnchor->isVisible()) return;
  QScrollBar* bar = scrollArea->verticalScrollBar();
  if (bar->isSliderDown()) return;  // the user's drag decides
  restoringScroll = true;
  bar->setValue(scrollAnchor->y() - scrollAnchorOffset);
  restoringScroll = false;
}

}  // namespace ks
