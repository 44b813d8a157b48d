#include "ui/chat/lazy_message_list.h"

#include <QColor>
#include <QEvent>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "render/message_bubble.h"
#include "render/paint_policy.h"
#include "theme/palette.h"
#include "ui/chat/list_follower.h"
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

constexpr int kBuildAheadScreens = 1;    // bubbles are built this many view heights ahead
constexpr int kMinBuiltMessages = 8;     // the newest ones are always built at once
constexpr int kAssumedViewHeight = 900;  // before the view has its real size

}  // namespace

LazyMessageList::LazyMessageList(QScrollArea* area, const std::vector<ChatMessage>& messages,
                                 ListFollower* follower, BubbleMaker make)
    : area_(area), messages_(messages), follower_(follower), make_(std::move(make)) {
  host_ = new QWidget(area_);
  // In the card's colour, so the list scrolls by moving the pixels already drawn; it grows
  // at its end while a reply streams, so only the new strip is painted.
  PaintPolicy policy = PaintPolicy::Growth();
  policy.backdrop = palette::Colour(palette::kCard);
  ApplyPaintPolicy(host_, policy);
  layout_ = new QVBoxLayout(host_);
  layout_->setContentsMargins(4, 6, 8, 6);
  layout_->setSpacing(10);
  layout_->addStretch(1);
  area_->setWidget(host_);
  area_->viewport()->installEventFilter(this);
}

bool LazyMessageList::IsEmpty() const { return layout_->count() <= 1; }  // only the trailing stretch

MessageBubble* LazyMessageList::Append(const ChatMessage& message) {
  MessageBubble* bubble = make_(message, host_);
  layout_->insertWidget(layout_->count() - 1, bubble);
  return bubble;
}

// Layout item i stands for messages[i] (the trailing stretch comes last).
int LazyMessageList::IndexOf(const QWidget* bubble) const {
  if (bubble == nullptr) return -1;
  const int index = layout_->indexOf(bubble);
  return index >= 0 && index + 1 < layout_->count() ? index : -1;
}

MessageBubble* LazyMessageList::BubbleAt(size_t index) const {
  if (index + 1 >= static_cast<size_t>(layout_->count())) return nullptr;
  return qobject_cast<MessageBubble*>(layout_->itemAt(static_cast<int>(index))->widget());
}

void LazyMessageList::Remove(size_t first, size_t count) {
  const size_t items = static_cast<size_t>(layout_->count() - 1);
  if (first >= items) return;
  count = std::min(count, items - first);
  // Hiding a bubble that holds the focus moves it on, and the list may scroll to show the
  // new one: nothing is built from placeholders until their indices are right again.
  const bool wasBuilding = building_;
  building_ = true;
  for (size_t n = 0; n < count; ++n) {
    QLayoutItem* item = layout_->takeAt(static_cast<int>(first));
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else {
      --placeholders_;
    }
    delete item;
  }
  // A placeholder names its message by index: those behind the gap now stand for the
  // message count places further up.
  for (int i = static_cast<int>(first); i + 1 < layout_->count(); ++i) {
    auto* placeholder = dynamic_cast<BubblePlaceholder*>(layout_->itemAt(i));
    if (!placeholder) continue;
    const int height = placeholder->sizeHint().height();
    delete layout_->takeAt(i);
    layout_->insertItem(i, new BubblePlaceholder(static_cast<size_t>(i), height));
  }
  building_ = wasBuilding;
  ReleaseMemoryAfterPendingDeletions(area_);
  BuildInView();
}

std::vector<MessageBubble*> LazyMessageList::BuiltBubbles() const {
  std::vector<MessageBubble*> bubbles;
  for (int i = 0; i + 1 < layout_->count(); ++i) {
    if (auto* bubble = qobject_cast<MessageBubble*>(layout_->itemAt(i)->widget())) bubbles.push_back(bubble);
  }
  return bubbles;
}

void LazyMessageList::Clear() {
  while (layout_->count() > 1) {
    QLayoutItem* item = layout_->takeAt(0);
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;  // a placeholder goes with its item
  }
  ReleaseMemoryAfterPendingDeletions(area_);
  placeholders_ = 0;
}

void LazyMessageList::ShowAll() {
  const int viewHeight = area_->viewport()->height() > 50 ? area_->viewport()->height() : kAssumedViewHeight;
  int budget = (1 + kBuildAheadScreens) * viewHeight;
  size_t firstBuilt = messages_.size();
  while (firstBuilt > 0 && (budget > 0 || messages_.size() - firstBuilt < kMinBuiltMessages)) {
    --firstBuilt;
    budget -= EstimatedHeight(messages_[firstBuilt]);
  }
  for (size_t i = 0; i < firstBuilt; ++i) {
    layout_->insertItem(layout_->count() - 1, new BubblePlaceholder(i, EstimatedHeight(messages_[i])));
  }
  placeholders_ = static_cast<int>(firstBuilt);
  for (size_t i = firstBuilt; i < messages_.size(); ++i) Append(messages_[i]);
}

int LazyMessageList::EstimatedHeight(const ChatMessage& message) const {
  return MessageBubble::EstimatedHeight(message, area_->viewport()->width(), host_->font());
}

void LazyMessageList::BuildInView() {
  if (placeholders_ == 0 || building_) return;
  building_ = true;
  const int top = area_->verticalScrollBar()->value();
  const int view = area_->viewport()->height();
  const int from = top - kBuildAheadScreens * view;
  const int to = top + (1 + kBuildAheadScreens) * view;
  // The first item in view: when heights above it change, it is held where it is (a
  // placeholder's place is then held by its bubble).
  int first = 0;
  while (first + 1 < layout_->count() && layout_->itemAt(first)->geometry().bottom() < top) ++first;
  const int firstOffset = layout_->itemAt(first)->geometry().y() - top;
  bool aboveChanges = false;
  bool built = false;
  for (int i = 0; i + 1 < layout_->count(); ++i) {
    auto* placeholder = dynamic_cast<BubblePlaceholder*>(layout_->itemAt(i));
    if (!placeholder) continue;
    const QRect area = placeholder->geometry();
    if (area.bottom() < from || area.y() > to) continue;
    if (!built) follower_->NoteMoveAwayBeforeResize();
    built = true;
    aboveChanges = aboveChanges || i <= first;
    const size_t index = placeholder->messageIndex;
    delete layout_->takeAt(i);
    layout_->insertWidget(i, make_(messages_[index], host_));
    --placeholders_;
  }
  QWidget* held = first + 1 < layout_->count() ? layout_->itemAt(first)->widget() : nullptr;
  if (aboveChanges) follower_->HoldInView(held, firstOffset);
  building_ = false;
}

bool LazyMessageList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_->viewport() && event->type() == QEvent::Resize) BuildInView();
  return QObject::eventFilter(watched, event);
}

}  // namespace ks
