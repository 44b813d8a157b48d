#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversation/chat_message.h"
#include "markdown/markdown_blocks.h"
#include "render/message_actions.h"
#include "theme/palette.h"

class QFont;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace ks {

class BlockColumnLayout;
class FlowLayout;
class MdBlockWidget;
class ThinkingSection;
class MessageActions;

// One message of the chat list: the user's own messages as blue bubbles on the right,
// replies as dark bubbles behind an "AI" avatar on the left. The text is shown as a stack
// of Markdown block widgets that are kept while a streamed reply only grows, so text is
// extended in place instead of rebuilding widgets at every step.
class MessageBubble : public QWidget {
  Q_OBJECT

 public:
  MessageBubble(const ChatMessage& message, QWidget* parent = nullptr);

  // The whole text received so far of a streamed reply (or a changed message text).
  void SetText(const QString& text);
  // The reply has ended or was stopped: drops "正在生成…" and renders the final text fully.
  void FinishStreaming();

  // More of a streamed reply's thinking, shown above its answer as it comes.
  void AppendThinking(const QString& tail);
  // The answer has begun: the thinking folds to one line saying how long it took.
  void FoldThinking(std::optional<std::uint64_t> thinkingMs);
  // The reply has ended as `finished`: its figures go in the line under it, and thinking that
  // was still streaming stops its count.
  void ShowFigures(const ChatMessage& finished);
  // The thinking above the answer and the line of figures; null when there is none.
  ThinkingSection* Thinking() const { return thinking_; }
  QLabel* FiguresLine() const { return figures_; }

  // The bubble's own copy of its message; its text is the shown text.
  const ChatMessage& Message() const { return message_; }
  // The block widgets of the last split, in display order.
  const std::vector<MdBlockWidget*>& BlockWidgets() const { return blocks_; }

  // Marks every place in the shown text and code where `text` occurs (Latin letters in
  // either case), dropping earlier marks; an empty text only drops them. Returns how many
  // places were marked (message_bubble_marks.cpp).
  int MarkText(const QString& text);
  // The first marked place in the bubble's coordinates; null when nothing is marked.
  QRect FirstMarkRect() const;

  // About the height the bubble of `message` will have in a list `listWidth` pixels wide
  // whose text is set in `font`, without building it: a long conversation stands in for
  // bubbles not built yet with spaces of this height.
  static int EstimatedHeight(const ChatMessage& message, int listWidth, const QFont& font);
  // A grown bubble passes its new size up the widget tree one layout request at a time, and
  // Qt handles the requests a level deeper only after the next paint. This handles the
  // waiting requests from the bubble's deepest block up to `top` (an ancestor) now, so the
  // next paint shows the finished layout.
  void FlushPendingLayout(const QWidget* top);

  // The row of actions, once the pointer or the keyboard has come to the bubble (null
  // before); it is shown while one of them is there, never while a reply is awaited.
  MessageActions* Actions() const { return actions_; }

 signals:
  // A thumbnail was clicked: its stored path (empty when the image exists only as data).
  void ImageClicked(const QString& filePath);
  // A thumbnail (imageIndex = its index in the message's images) or a file chip
  // (imageIndex = -1) was clicked.
  void FileClicked(const QString& filePath, int imageIndex);
  // The user chose one of the message's actions.
  void ActionChosen(ks::MessageAction action);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The frame's top and bottom margins, the gap between blocks, and the attachment row.
  static constexpr int kFrameMarginY = palette::kBubblePaddingY;
  static constexpr int kBlockSpacing = 6;
  static constexpr int kAttachmentRowTop = 4;
  static constexpr int kThumbnailSide = 220;

  void BuildUi();
  void AddThumbnail(int index);
  void AddFileChip(const FileAttachment& file);
  void RenderBlocks(bool force);
  ThinkingSection* EnsureThinking();
  void ShowFiguresLine();
  void SettleLayout();
  void UpdateBubbleWidth();
  void UpdateActions();
  void PlaceActions();

  ChatMessage message_;
  bool pending_ = false;  // a reply is awaited and nothing has finished it yet
  QString text_;
  QWidget* row_ = nullptr;
  QLabel* avatar_ = nullptr;  // replies only
  QFrame* frame_ = nullptr;
  QVBoxLayout* frameLayout_ = nullptr;
  QLabel* generatingLabel_ = nullptr;
  QWidget* content_ = nullptr;
  BlockColumnLayout* contentLayout_ = nullptr;
  std::vector<MdBlockWidget*> blocks_;
  std::vector<MdBlock> shownBlocks_;  // the block each widget was last given
  QWidget* attachments_ = nullptr;    // only when the message has attachments
  FlowLayout* attachmentsLayout_ = nullptr;
  ThinkingSection* thinking_ = nullptr;  // only for a reply with thinking
  QLabel* figures_ = nullptr;            // only for a reply with figures
  int lastFixedWidth_ = -1;
  bool rendering_ = false;
  MessageActions* actions_ = nullptr;  // made when first wanted
  bool hovered_ = false;
  bool focusShowsActions_ = false;
};

}  // namespace ks
