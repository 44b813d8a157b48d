#include "render/message_bubble.h"

#include <QApplication>
#include <QByteArray>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "conversation/file_size_text.h"
#include "conversation/request_body.h"
#include "conversation/usage_text.h"
#include "log/boot_log.h"
#include "markdown/hard_line_breaks.h"
#include "markdown/markdown_blocks.h"
#include "markdown/markdown_growth.h"
#include "render/attachment_labels.h"
#include "render/block_column_layout.h"
#include "render/code_block.h"
#include "render/flow_layout.h"
#include "render/paint_policy.h"
#include "render/table_block.h"
#include "render/text_block.h"
#include "render/thinking_section.h"
#include "theme/palette.h"
#include "util/regular_file.h"

namespace ks {
namespace {

MdBlockWidget* CreateBlockWidget(MdBlock::Kind kind, QWidget* parent) {
  switch (kind) {
    case MdBlock::Kind::Code: return new CodeBlock(parent);
    case MdBlock::Kind::Table: return new TableBlock(parent);
    case MdBlock::Kind::Text: break;
  }
  return new TextBlock(parent);
}

// The bubble's fill: its frame's style sheet and the block widgets, which paint it behind
// themselves, take it from here.
palette::Rgb BubbleFill(bool user) { return user ? palette::kUserBubble : palette::kReplyBubble; }

constexpr std::uint64_t kMaxThumbnailSourceBytes = 256ull * 1024 * 1024;
constexpr int kNarrowBubbleLimit = 60;
constexpr int kAssumedBubbleWidth = 600;

}  // namespace

MessageBubble::MessageBubble(const ChatMessage& message, QWidget* parent)
    : QWidget(parent), message_(message), text_(QString::fromStdString(message.text)) {
  Trace("mb: ctor enter");
  pending_ = !message_.user && text_.isEmpty();
  // The keyboard stops at each message to reach its actions.
  setFocusPolicy(Qt::TabFocus);
  Trace("mb: before buildui");
  BuildUi();
  Trace("mb: buildui ok");
  if (!message_.user && !message_.thinking.empty()) {
    EnsureThinking()->ShowStored(message_.thinking, message_.thinkingMs);
  }
  if (!pending_) ShowFiguresLine();
  RenderBlocks(true);
}

void MessageBubble::BuildUi() {
  const bool user = message_.user;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  row_ = new QWidget(this);
  auto* rowLayout = new QHBoxLayout(row_);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(8);
  if (user) {
    rowLayout->addStretch(1);
  } else {
    avatar_ = new QLabel("AI", row_);
    avatar_->setFixedSize(28, 28);
    avatar_->setAlignment(Qt::AlignCenter);
    avatar_->setStyleSheet(
        "background:#34405A; color:#CFE0FF; border-radius:14px; font-size:11px; "
        "font-weight:700;");
    rowLayout->addWidget(avatar_, 0, Qt::AlignTop);
  }

  frame_ = new QFrame(row_);
  frame_->setObjectName("Bubble");
  frame_->setStyleSheet(QString("QFrame#Bubble { background:%1; border:1px solid %2; border-radius:%3px; }")
                            .arg(palette::Hex(BubbleFill(user)),
                                 palette::Hex(user ? palette::kUserBubbleBorder : palette::kLine))
                            .arg(palette::kBubbleRadius));
  frame_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  frameLayout_ = new QVBoxLayout(frame_);
  frameLayout_->setContentsMargins(palette::kBubblePaddingX, palette::kBubblePaddingY,
                                   palette::kBubblePaddingX, palette::kBubblePaddingY);
  frameLayout_->setSpacing(4);

  content_ = new QWidget(frame_);
  // Selected by name: a sheet without a selector would reach every block inside and beat the
  // application's rules for them, so code blocks and tables would lose their own colours.
  content_->setObjectName("BubbleContent");
  content_->setStyleSheet("QWidget#BubbleContent { background:transparent; }");
  contentLayout_ = new BlockColumnLayout(content_, kBlockSpacing);
  frameLayout_->addWidget(content_);

  generatingLabel_ = new QLabel(QString::fromUtf8("正在生成…"), frame_);
  generatingLabel_->setStyleSheet("color:#9FB4D8; font-size:11px; background:transparent;");
  generatingLabel_->setVisible(pending_);
  frameLayout_->addWidget(generatingLabel_);

  // Only a message with attachments has the row: its height depends on its width, and
  // that would make every bubble's layout ask for heights width by width.
  if (!message_.images.empty() || !message_.files.empty()) {
    attachments_ = new QWidget(frame_);
    attachments_->setStyleSheet("background:transparent;");
    attachmentsLayout_ = new FlowLayout(attachments_, 6, 6);
    attachmentsLayout_->setContentsMargins(0, kAttachmentRowTop, 0, 0);
    frameLayout_->addWidget(attachments_);
    for (int i = 0; i < static_cast<int>(message_.images.size()); ++i) AddThumbnail(i);
    for (const FileAttachment& file : message_.files) AddFileChip(file);
  }

  rowLayout->addWidget(frame_, 0, Qt::AlignTop);
  if (!user) rowLayout->addStretch(1);
  outer->addWidget(row_);

  // A streamed reply grows its bubble every few frames: only the new strip (and the frame's
  // bottom border with its rounded corners) is painted again, not the whole bubble.
  ApplyPaintPolicy(this, PaintPolicy::Growth());
  ApplyPaintPolicy(row_, PaintPolicy::Growth());
  ApplyPaintPolicy(frame_, PaintPolicy::Growth(palette::kBubbleEdgeBand));
  ApplyPaintPolicy(content_, PaintPolicy::Growth());
}

void MessageBubble::AddThumbnail(int index) {
  const ImageAttachment& image = message_.images[static_cast<size_t>(index)];
  const QString path = QString::fromStdWString(image.path);
  QImage picture;
  // Read as bytes first: the stored path may by now name a FIFO or a device, which an
  // image reader would wait on or read without end.
  std::string bytes;
  if (!path.isEmpty() && ReadRegularFile(image.path, bytes, kMaxThumbnailSourceBytes)) {
    picture.loadFromData(QByteArray::fromStdString(bytes));
  }
  // A session moved to another machine keeps the picture itself even when its file is gone.
  if (picture.isNull() && !image.b64.empty()) {
    picture.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(image.b64)));
  }
  if (picture.isNull()) {
    auto* label = new AttachmentChip(QString::fromUtf8("[图片] "), QString::fromStdString(image.name),
                                     QString(), attachments_);
    label->setStyleSheet("color:#C3CAD3;");
    attachmentsLayout_->addWidget(label);
  } else {
    const QPixmap pixmap = QPixmap::fromImage(
        picture.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* label = new ThumbnailLabel(pixmap, attachments_);
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet("border-radius:6px; background:transparent;");
    label->setToolTip(QString::fromUtf8("点击查看原图"));
    label->onClick = [this, path, index] {
      emit ImageClicked(path);
      emit FileClicked(path, index);
    };
    attachmentsLayout_->addWidget(label);
  }
}

void MessageBubble::AddFileChip(const FileAttachment& file) {
  QString size = QString::fromUtf8("  ") + QString::fromStdString(FormatFileSize(file.size));
  if (InlinedTextIsCut(file)) size += QString::fromUtf8("（已截断）");
  auto* chip =
      new AttachmentChip(QString::fromUtf8("附件  "), QString::fromStdString(file.name), size, attachments_);
  chip->setStyleSheet(
      "background:#1E2126; color:#C3CAD3; border:1px solid #3A414A; border-radius:6px; "
      "padding:3px 8px; font-size:12px;");
  chip->setCursor(Qt::PointingHandCursor);
  chip->setToolTip(QString::fromUtf8("点击用默认程序打开"));
  const QString path = QString::fromStdWString(file.path);
  chip->onClick = [this, path] { emit FileClicked(path, -1); };
  attachmentsLayout_->addWidget(chip);
}

void MessageBubble::SetText(const QString& text) {
  if (text == text_) return;
  // A streamed reply only grows: convert just its new end (a surrogate pair is never cut
  // between the two, so the result is the same as converting the whole text).
  if (!text_.isEmpty() && !text_.back().isHighSurrogate() && text.startsWith(text_)) {
    const QByteArray tail = QStringView(text).sliced(text_.size()).toUtf8();
    message_.text.append(tail.constData(), static_cast<size_t>(tail.size()));
  } else {
    message_.text = text.toStdString();
  }
  text_ = text;
  RenderBlocks(false);
}

ThinkingSection* MessageBubble::EnsureThinking() {
  if (thinking_ == nullptr) {
    thinking_ = new ThinkingSection(frame_);
    frameLayout_->insertWidget(0, thinking_);
    // A layout shows a widget added to a shown parent only after the event loop has run.
    thinking_->show();
  }
  return thinking_;
}

void MessageBubble::AppendThinking(const QString& tail) {
  if (tail.isEmpty()) return;
  const bool first = thinking_ == nullptr;
  ThinkingSection* section = EnsureThinking();
  if (!section->IsLive()) section->BeginLive();
  const QByteArray utf8 = tail.toUtf8();
  message_.thinking.append(utf8.constData(), static_cast<size_t>(utf8.size()));
  section->Append(tail);
  if (first) {
    // The live header says the model is at work, and the thinking needs the reply's width.
    generatingLabel_->hide();
    UpdateBubbleWidth();
  }
}

void MessageBubble::FoldThinking(std::optional<std::uint64_t> thinkingMs) {
  if (thinking_ == nullptr) return;
  message_.thinkingMs = thinkingMs;
  thinking_->Fold(thinkingMs);
}

void MessageBubble::ShowFigures(const ChatMessage& finished) {
  message_.usage = finished.usage;
  message_.errorAt = finished.errorAt;
  if (finished.thinkingMs) message_.thinkingMs = finished.thinkingMs;
  if (thinking_ != nullptr) thinking_->Settle(message_.thinkingMs);
  ShowFiguresLine();
}

void MessageBubble::ShowFiguresLine() {
  if (message_.user) return;
  const std::string figures = FormatReplyFigures(message_);
  if (figures.empty()) return;
  if (figures_ == nullptr) {
    figures_ = new QLabel(frame_);
    figures_->setStyleSheet(QString("color:%1; font-size:11px; background:transparent;")
                                .arg(palette::Hex(palette::kReplyFigures)));
    frameLayout_->addWidget(figures_);
    figures_->show();
  }
  figures_->setText(QString::fromStdString(figures));
}

void MessageBubble::FinishStreaming() {
  pending_ = false;
  generatingLabel_->hide();
  // The widgets the reply streamed into already show its text, apart from Markdown renders
  // held back while it grew: they are kept and completed, not built again, so the end of a
  // long reply does not stall the window.
  RenderBlocks(false);
  UpdateActions();
}

void MessageBubble::RenderBlocks(bool force) {
  if (rendering_) return;
  rendering_ = true;
  std::vector<MdBlock> blocks = SplitMarkdownBlocks(message_.text);
  // A person's own line feeds are meant as typed; in a reply they are Markdown's soft breaks.
  if (message_.user) {
    for (MdBlock& block : blocks) {
      if (block.kind == MdBlock::Kind::Text) block.text = WithHardLineBreaks(block.text);
    }
  }
  // A streamed reply changes its structure only at its end (a fence opens, a table starts):
  // the widgets of the leading blocks whose kind and language stay are kept and told what
  // changed, the rest are built anew. A forced render builds every widget anew.
  const MarkdownGrowth growth = force ? MarkdownGrowth() : DiffBlocks(shownBlocks_, blocks);
  for (size_t i = growth.kept; i < blocks_.size(); ++i) {
    contentLayout_->removeWidget(blocks_[i]);
    blocks_[i]->hide();  // not painted over the new ones until it is deleted
    blocks_[i]->deleteLater();
  }
  blocks_.resize(growth.kept);
  for (size_t i = growth.kept; i < blocks.size(); ++i) {
    MdBlockWidget* w = CreateBlockWidget(blocks[i].kind, content_);
    w->SetBackdrop(palette::Colour(BubbleFill(message_.user)));
    // Blocks of a shown message are painted only when scrolled into view: Qt's own
    // shaping at paint time is cheap enough there, and their glyphs would be held for as
    // long as the conversation is open.
    w->SetKeepsShapedText(pending_);
    contentLayout_->addWidget(w);
    blocks_.push_back(w);
  }
  for (size_t i = 0; i < growth.kept; ++i) {
    blocks_[i]->Apply(blocks[i], growth.growth[i]);
    // Nothing streams into a finished message: a render held back now would stay behind.
    if (!pending_) blocks_[i]->Complete();
  }
  for (size_t i = growth.kept; i < blocks.size(); ++i) blocks_[i]->Reset(blocks[i]);
  shownBlocks_ = std::move(blocks);
  if (shownBlocks_.empty() && pending_) generatingLabel_->show();
  SettleLayout();
  // Once more after the event loop has run, when new widgets have their real sizes.
  QTimer::singleShot(0, this, [this] { SettleLayout(); });
  rendering_ = false;
  UpdateBubbleWidth();
}

void MessageBubble::SettleLayout() {
  contentLayout_->activate();
  layout()->activate();
  updateGeometry();
}

void MessageBubble::UpdateBubbleWidth() {
  if (frame_ == nullptr) return;
  const int w = width() > kNarrowBubbleLimit ? width() : kAssumedBubbleWidth;
  const bool empty = text_.trimmed().isEmpty() && thinking_ == nullptr;
  const bool rowShown = attachments_ != nullptr && attachments_->isVisible();
  int maxWidth = 0;
  int fixedWidth = 0;
  if (message_.user) {
    maxWidth = std::clamp(static_cast<int>(w * 0.62), 200, 600);
    if (empty) {
      fixedWidth = rowShown ? std::clamp(attachments_->sizeHint().width() + 24, 200, maxWidth)
                            : std::min(maxWidth, 240);
      fixedWidth = std::max(fixedWidth, 120);
    } else {
      fixedWidth = std::max(maxWidth, 120);
    }
  } else {
    maxWidth = std::clamp(static_cast<int>(std::max(w - 40, 240) * 0.98), 320, 1100);
    // The placeholder of an awaited reply stays small.
    fixedWidth = (empty && !rowShown) ? 200 : maxWidth;
  }
  frame_->setMaximumWidth(maxWidth);
  if (fixedWidth != lastFixedWidth_) {
    lastFixedWidth_ = fixedWidth;
    frame_->setFixedWidth(fixedWidth);
  }
}

void MessageBubble::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateBubbleWidth();
  if (actions_ && actions_->isVisible()) PlaceActions();
}

void MessageBubble::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  UpdateActions();
}

void MessageBubble::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  UpdateActions();
}

void MessageBubble::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // A window coming back gives the focus to where it was, or to the first control that
  // takes it: that is no one asking for the actions.
  focusShowsActions_ = event->reason() != Qt::ActiveWindowFocusReason;
  UpdateActions();
}

void MessageBubble::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  UpdateActions();
}

// The focus leaving one of the action buttons may leave the bubble altogether.
bool MessageBubble::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && actions_ &&
      actions_->isAncestorOf(qobject_cast<QWidget*>(watched))) {
    UpdateActions();
  }
  return QWidget::eventFilter(watched, event);
}

// Shown while the pointer is over the bubble or the focus is in it; a reply still awaited
// has nothing to act on yet. Nothing here runs on a streaming step.
void MessageBubble::UpdateActions() {
  const QWidget* focus = QApplication::focusWidget();
  // The keyboard on the bubble itself or on one of its actions; a click into the text to
  // select some of it is not a wish for the actions.
  const bool focused = focus != nullptr &&
                       ((focus == this && focusShowsActions_) || (actions_ && actions_->isAncestorOf(focus)));
  const bool wanted = !pending_ && (hovered_ || focused);
  if (!wanted) {
    if (actions_) actions_->hide();
    return;
  }
  if (!actions_) {
    actions_ = new MessageActions(message_.user, frame_);
    connect(actions_, &MessageActions::Chosen, this, &MessageBubble::ActionChosen);
    for (QWidget* button : actions_->findChildren<QWidget*>()) button->installEventFilter(this);
  }
  PlaceActions();
  actions_->raise();
  actions_->show();
}

// In the frame's bottom right corner, over the end of the last line.
void MessageBubble::PlaceActions() {
  actions_->adjustSize();
  const int x = std::max(0, frame_->width() - actions_->width() - palette::kBubblePaddingX / 2);
  const int y = std::max(0, frame_->height() - actions_->height() - palette::kBubblePaddingY / 2);
  actions_->move(x, y);
}

}  // namespace ks
