#include "ui/chat/list_follower.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace ks {

namespace {

constexpr int kEaseIntervalMs = 16;
constexpr int kLeftBehindPx = 220;
constexpr int kJumpPx = 600;
constexpr int kNearBottomPx = 80;

}  // namespace

ListFollower::ListFollower(QScrollArea* area) : area_(area) {
  easeTimer_ = new QTimer(this);
  easeTimer_->setInterval(kEaseIntervalMs);
  connect(easeTimer_, &QTimer::timeout, this, &ListFollower::EaseStep);
  area_->viewport()->installEventFilter(this);
  QScrollBar* bar = area_->verticalScrollBar();
  connect(bar, &QScrollBar::sliderPressed, this, [this] { stickToBottom_ = false; });
  connect(bar, &QScrollBar::sliderReleased, this, [this] {
    const QScrollBar* b = area_->verticalScrollBar();
    if (b->maximum() - b->value() < kNearBottomPx) Follow(true);
  });
}

void ListFollower::SetReplyState(std::function<bool()> streaming, std::function<bool()> revealTicking) {
  streaming_ = std::move(streaming);
  revealTicking_ = std::move(revealTicking);
}

// Bubbles lay themselves out after the text that changed them, often after the last tick
// of a reply or after a conversation was loaded; that growth is followed too. Other changes
// of the list's height (a window, splitter or attachment-row resize) leave a list the user
// has moved up where it is.
void ListFollower::OnRangeChanged() {
  KeepHeldInPlace();
  if (streaming_() || followPending_) Follow(false);
}

void ListFollower::OnValueChanged() {
  NoteMoved();
  if (!restoring_) held_ = nullptr;  // the user (or the follow rule) moved the list
}

void ListFollower::Follow(bool force) {
  QScrollBar* bar = area_->verticalScrollBar();
  const int max = bar->maximum();
  if (force) {
    stickToBottom_ = true;
    followPending_ = true;
    MoveTo(max);
    lastMax_ = max;
    return;
  }
  if (!stickToBottom_) return;
  if (max == lastMax_ && max - bar->value() > kLeftBehindPx) {
    stickToBottom_ = false;  // the user has moved away from the bottom
    lastMax_ = max;
    return;
  }
  lastMax_ = max;
  if (max - bar->value() > kJumpPx) MoveTo(max);
  else StartEasing();
}

void ListFollower::MoveTo(int value) {
  moving_ = true;
  area_->verticalScrollBar()->setValue(value);
  moving_ = false;
}

// The list moved by the user's hand (wheel, scroll bar, Page Up, keys) or because it
// shrank under the view: a forced follow goes on only while the bottom stays in view.
void ListFollower::NoteMoved() {
  if (moving_ || restoring_) return;
  const QScrollBar* bar = area_->verticalScrollBar();
  followPending_ = bar->maximum() - bar->value() < kNearBottomPx;
}

void ListFollower::NoteMoveAwayBeforeResize() {
  if (!stickToBottom_) return;
  const QScrollBar* bar = area_->verticalScrollBar();
  if (bar->maximum() == lastMax_ && bar->maximum() - bar->value() > kLeftBehindPx) stickToBottom_ = false;
}

// While a reply streams, the easing steps are taken on the reveal's own ticks (the same
// 16 ms rhythm), so new text and the scroll that follows it are painted together, once.
void ListFollower::StartEasing() {
  if (revealTicking_()) {
    easeTimer_->stop();
    easeWithReveal_ = true;
  } else if (!easeTimer_->isActive()) {
    easeTimer_->start();
  }
}

void ListFollower::StepWithReveal() {
  if (easeWithReveal_) EaseStep();
}

void ListFollower::HandEasingToTimer() {
  if (!easeWithReveal_) return;
  easeWithReveal_ = false;
  if (!easeTimer_->isActive()) easeTimer_->start();
}

void ListFollower::StopEasing() {
  easeTimer_->stop();
  easeWithReveal_ = false;
}

void ListFollower::EaseStep() {
  if (!stickToBottom_ || (!streaming_() && !followPending_)) {
    StopEasing();
    return;
  }
  QScrollBar* bar = area_->verticalScrollBar();
  const int d = bar->maximum() - bar->value();
  if (d <= 0) {
    StopEasing();
    return;
  }
  MoveTo(bar->value() + std::min(d, std::max(3, d / 2)));
  lastMax_ = bar->maximum();
}

void ListFollower::HoldInView(QWidget* widget, int offset) {
  if (held_ || !widget) return;
  held_ = widget;
  heldOffset_ = offset;
}

void ListFollower::ShowInView(QWidget* widget, int offset) {
  stickToBottom_ = false;
  followPending_ = false;
  StopEasing();
  held_ = widget;
  heldOffset_ = offset;
  KeepHeldInPlace();
}

void ListFollower::KeepHeldInPlace() {
  if (!held_) return;
  // A bubble built a moment ago is shown, and given its place in the list, on the next
  // turn of the loop; held on before that, the view would jump to the top of the list.
  if (!held_->isVisible()) return;
  QScrollBar* bar = area_->verticalScrollBar();
  if (bar->isSliderDown()) return;  // the user's drag decides
  restoring_ = true;
  bar->setValue(held_->y() - heldOffset_);
  restoring_ = false;
}

bool ListFollower::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_->viewport() && event->type() == QEvent::Wheel) {
    const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
    const QScrollBar* bar = area_->verticalScrollBar();
    if (dy > 0) {
      stickToBottom_ = false;
    } else if (dy < 0 && bar->maximum() - bar->value() < kNearBottomPx) {
      stickToBottom_ = true;
      lastMax_ = bar->maximum();
      StartEasing();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ks
