/*
 * Shows a short message that hides itself, kept centred just above the bottom edge of a chosen
 * area. Showing a message sets the text, starts the single-shot timer and then computes the
 * geometry; an event filter on the area computes it again while the message is visible. Both paths
 * share one placement routine, which falls back to the whole parent when the area cannot be used.
 */
#include "ui/window/notice_toast.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace ks {

namespace {

constexpr int kBottomGap = 18;
constexpr int kSideGap = 40;
constexpr int kMaxWidth = 720;

}  // namespace

NoticeToast::NoticeToast(QWidget* parent) : QLabel(parent) {
  setObjectName("NoticeToast");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_StyledBackground);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setStyleSheet(
      "QLabel#NoticeToast { background: #2C3138; color: #E6E9ED; border: 1px solid #3A414A;"
      " border-radius: 8px; padding: 6px 14px; font-size: 12px; }");
  hideTimer = new QTimer(this);
  hideTimer->setSingleShot(true);
  connect(hideTimer, &QTimer::timeout, this, &QWidget::hide);
  hide();
}

NoticeToast::~NoticeToast() = default;

void NoticeToast::ShowFor(const QString& text, int durationMs) {
  setText(text);
  // Starting a running timer restarts it, so a replacing message gets its full duration.
  hideTimer->start(durationMs);
  Place();
  show();
  raise();
}

void NoticeToast::SetArea(QWidget* widget) {
  if (area) area->removeEventFilter(this);
  area = widget;
  if (area) area->installEventFilter(this);
  if (isVisible()) Place();
}

bool NoticeToast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area && isVisible()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide)
      Place();
  }
  return QLabel::eventFilter(watched, event);
}

QRect NoticeToast::AreaInParent() const {
  QWidget* host = parentWidget();
  // mapTo needs the host to be an ancestor of the area, hence the check before mapping.
  if (area && area->isVisibleTo(host) && host->isAncestorOf(area)) {
    return QRect(area->mapTo(host, QPoint(0, 0)), area->size());
  }
  return host->rect();
}

void NoticeToast::Place() {
  QWidget* host = parentWidget();
  if (!host) return;
  const QRect room = AreaInParent();
  // A room 600 wide allows 520; one 150 wide would leave 70, so the floor of 120 applies.
  const int maxWidth = std::max(120, std::min(kMaxWidth, room.width() - 2 * kSideGap));
  const QSize hint = sizeHint();
  const int w = std::min(hint.width(), maxWidth);
  const int h = hasHeightForWidth() ? std::max(heightForWidth(w), hint.height()) : hint.height();
  // QRect::bottom() is y + height - 1, so the 1 restores the true edge.
  setGeometry(room.x() + (room.width() - w) / 2, room.bottom() + 1 - kBottomGap - h, w, h);
}

int NoticeToast::DurationMs() const { return hideTimer->interval(); }

}  // namespace ks
