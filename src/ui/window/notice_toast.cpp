#include "ui/window/notice_toast.h"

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
  hideTimer->start(durationMs);
  Place();
  show();
  raise();
}

void NoticeToast::Place() {
  QWidget* host = parentWidget();
  if (!host) return;
  const int maxWidth = std::max(120, std::min(kMaxWidth, host->width() - 2 * kSideGap));
  const QSize hint = sizeHint();
  const int w = std::min(hint.width(), maxWidth);
  const int h = hasHeightForWidth() ? std::max(heightForWidth(w), hint.height()) : hint.height();
  setGeometry((host->width() - w) / 2, host->height() - kBottomGap - h, w, h);
}

int NoticeToast::DurationMs() const { return hideTimer->interval(); }

}  // namespace ks
