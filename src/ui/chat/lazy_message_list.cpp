#include "ui/chat/lazy_message_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLayoutItem>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextEdit>
#include <QTimer>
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

constexpr int kAssumedViewHeight = 900;  // before the view has its real size
// Bubbles are given back this many view heights away: well beyond where they are built, so
// a bubble is not built and given back again and again while the user scrolls to and fro.
constexpr int kReleaseBeyondScreens = 3;

// Whether the user holds something in `bubble` that rebuilding it would lose: the keyboard
// focus or selected text or cells.
bool HoldsUserState(const QWidget* bubble) {
  const QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && bubble->isAncestorOf(focus)) return true;
  for (const QTextEdit* view : bubble->findChildren<QTextEdit*>()) {
    if (view->textCursor().hasSelection()) return true;
  }
  for (const QPlainTextEdit* view : bubble->findChildren<QPlainTextEdit*>()) {
    if (view->textCursor().hasSelection()) return true;
  }
  for (const QAbstractItemView* view : bubble->findChildren<QAbstractItemView*>()) {
    if (view->selectionModel() != nullptr && view->selectionModel()->hasSelection()) return true;
  }
  return false;
}
// While the loop is idle, bubbles are built this many view heights above and below the
// view, one a turn: a turn stays well inside a frame, and a wheel step never waits for one.
// A bubble built this way overlaps this reach, and is given back only once wholly beyond
// kReleaseBeyondScreens (the same reach): it is never built and given back in turn.
constexpr int kBuildAheadIdleScreens = 3;
// Levels of posted layout requests between a new bubble and the list's scroll area.
constexpr int kLayoutLevels = 3;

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
  buildAhead_ = new QTimer(this);
  buildAhead_->setSingleShot(true);
  buildAhead_->setInterval(0);
  connect(buildAhead_, &QTimer::timeout, this, [this] {
    if (BuildAheadOne()) ScheduleBuildAhead();
  });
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
    if (QWidget* w = item->widget()) {
      // Out of the layout it would stay where it was, over the next conversation, until the
      // deletion comes.
      w->hide();
      w->deleteLater();
    }
    delete item;  // a placeholder goes with its item
  }
  ReleaseMemoryAndCachesAfterPendingDeletions(area_);
  placeholders_ = 0;
  buildAhead_->stop();
}

void LazyMessageList::ShowAll() {
  const bool shown = area_->viewport()->isVisible() && area_->viewport()->height() > 50;
  const int viewHeight = shown ? area_->viewport()->height() : kAssumedViewHeight;
  // Only what fills the view is built before the list is painted; the bubbles above it
  // follow on later turns of the loop, nearest first.
  int budget = viewHeight;
  size_t firstBuilt = messages_.size();
  while (firstBuilt > 0 && budget > 0) {
    --firstBuilt;
    budget -= EstimatedHeight(messages_[firstBuilt]);
  }
  // Nothing is built for where the list stands while it is filled and laid out: that is
  // the place of the conversation shown before.
  building_ = true;
  for (size_t i = 0; i < firstBuilt; ++i) {
    layout_->insertItem(layout_->count() - 1, new BubblePlaceholder(i, EstimatedHeight(messages_[i])));
  }
  placeholders_ = static_cast<int>(firstBuilt);
  std::vector<MessageBubble*> built;
  for (size_t i = firstBuilt; i < messages_.size(); ++i) built.push_back(Append(messages_[i]));
  if (shown) FillViewAtBottom(built);
  building_ = false;
  ScheduleBuildAhead();
}

// The estimates only guess the bubbles' heights: the new bubbles are shown and laid out
// now, so the first paint has them in their places, and while a placeholder still reaches
// into the view at the bottom of the list the bubble behind it is built too.
void LazyMessageList::FillViewAtBottom(std::vector<MessageBubble*> built) {
  while (!built.empty()) {
    for (MessageBubble* bubble : built) bubble->show();
    built.back()->FlushPendingLayout(area_);
    const int top = area_->verticalScrollBar()->maximum();
    std::vector<MessageBubble*> more;
    for (int i = 0; i + 1 < layout_->count(); ++i) {
      auto* placeholder = dynamic_cast<BubblePlaceholder*>(layout_->itemAt(i));
      if (placeholder == nullptr || placeholder->geometry().bottom() < top) continue;
      const size_t index = placeholder->messageIndex;
      delete layout_->takeAt(i);
      MessageBubble* bubble = make_(messages_[index], host_);
      layout_->insertWidget(i, bubble);
      --placeholders_;
      more.push_back(bubble);
    }
    built = std::move(more);
  }
}

void LazyMessageList::ScheduleBuildAhead() {
  if (placeholders_ > 0 && !buildAhead_->isActive()) buildAhead_->start();
}

int LazyMessageList::EstimatedHeight(const ChatMessage& message) const {
  return MessageBubble::EstimatedHeight(message, area_->viewport()->width(), host_->font());
}

void LazyMessageList::BuildInView() {
  if (placeholders_ == 0 || building_) return;
  const int top = area_->verticalScrollBar()->value();
  const int view = area_->viewport()->height();
  const int from = top;
  const int to = top + view;
  std::vector<int> items;
  for (int i = 0; i + 1 < layout_->count(); ++i) {
    auto* placeholder = dynamic_cast<BubblePlaceholder*>(layout_->itemAt(i));
    if (!placeholder) continue;
    const QRect area = placeholder->geometry();
    if (area.bottom() < from || area.y() > to) continue;
    items.push_back(i);
  }
  if (!items.empty()) BuildPlaceholders(items);
  ScheduleBuildAhead();
}

bool LazyMessageList::BuildAheadOne() {
  if (placeholders_ == 0 || building_) return false;
  // The bubble built on the previous turn has its place in the list only once the posted
  // layout requests are done; what is held in view is measured on that place.
  for (int level = 0; level < kLayoutLevels; ++level) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  if (placeholders_ == 0) return false;
  const int top = area_->verticalScrollBar()->value();
  const int view = area_->viewport()->height();
  const int bottom = top + view;
  int nearest = -1;
  int nearestDistance = kBuildAheadIdleScreens * view;
  for (int i = 0; i + 1 < layout_->count(); ++i) {
    auto* placeholder = dynamic_cast<BubblePlaceholder*>(layout_->itemAt(i));
    if (!placeholder) continue;
    const QRect area = placeholder->geometry();
    const int distance = area.bottom() < top ? top - area.bottom() : std::max(0, area.y() - bottom);
    if (distance <= nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  if (nearest < 0) return false;
  BuildPlaceholders({nearest});
  return true;
}

void LazyMessageList::BuildPlaceholders(const std::vector<int>& items) {
  building_ = true;
  const int top = area_->verticalScrollBar()->value();
  // The first item in view: when heights above it change, it is held where it is (a
  // placeholder's place is then held by its bubble).
  int first = 0;
  while (first + 1 < layout_->count() && layout_->itemAt(first)->geometry().bottom() < top) ++first;
  const int firstOffset = layout_->itemAt(first)->geometry().y() - top;
  follower_->NoteMoveAwayBeforeResize();
  bool aboveChanges = false;
  for (const int i : items) {
    auto* placeholder = static_cast<BubblePlaceholder*>(layout_->itemAt(i));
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

bool LazyMessageList::MayRelease(int item, int from, int to) const {
  QLayoutItem* entry = layout_->itemAt(item);
  auto* bubble = qobject_cast<MessageBubble*>(entry->widget());
  if (bubble == nullptr) return false;
  const QRect area = entry->geometry();
  if (area.height() <= 0 || (area.bottom() >= from && area.y() <= to)) return false;
  return !HoldsUserState(bubble);
}

void LazyMessageList::ReleaseFarBubbles() {
  const int view = area_->viewport()->height();
  // Item i of the list shows message i; anything else (a list being changed) is left alone.
  const int items = layout_->count() - 1;
  if (building_ || view < 50 || items < 2 || static_cast<size_t>(items) != messages_.size()) return;
  const int top = area_->verticalScrollBar()->value();
  const int from = top - kReleaseBeyondScreens * view;
  const int to = top + (1 + kReleaseBeyondScreens) * view;
  bool released = false;
  for (int i = 0; i + 1 < items; ++i) {
    if (!MayRelease(i, from, to)) continue;
    QLayoutItem* entry = layout_->takeAt(i);
    // The bubble's own height, so nothing in view moves; it is built again at this height.
    // The layout puts no spacing next to a placeholder, so the placeholder takes the gap.
    const int height = entry->geometry().height() + layout_->spacing();
    layout_->insertItem(i, new BubblePlaceholder(static_cast<size_t>(i), height));
    entry->widget()->hide();
    entry->widget()->deleteLater();
    delete entry;
    ++placeholders_;
    released = true;
  }
  if (released) ReleaseMemoryAfterPendingDeletions(area_);
}

void LazyMessageList::ReleaseFarBubblesSoon() {
  if (releaseTimer_ == nullptr) {
    releaseTimer_ = new QTimer(this);
    releaseTimer_->setSingleShot(true);
    releaseTimer_->setInterval(kReleaseDelayMs);
    connect(releaseTimer_, &QTimer::timeout, this, &LazyMessageList::ReleaseFarBubbles);
  }
  releaseTimer_->start();
}

MessageBubble* LazyMessageList::BubbleAt(size_t index) {
  // Every message has one item, in order, before the trailing stretch.
  if (index + 1 >= static_cast<size_t>(layout_->count())) return nullptr;
  const int at = static_cast<int>(index);
  if (auto* placeholder = dynamic_cast<BubblePlaceholder*>(layout_->itemAt(at))) {
    if (placeholder->messageIndex != index) return nullptr;
    delete layout_->takeAt(at);
    MessageBubble* bubble = make_(messages_[index], host_);
    layout_->insertWidget(at, bubble);
    --placeholders_;
    return bubble;
  }
  return qobject_cast<MessageBubble*>(layout_->itemAt(at)->widget());
}

bool LazyMessageList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_->viewport() && event->type() == QEvent::Resize) BuildInView();
  return QObject::eventFilter(watched, event);
}

}  // namespace ks
