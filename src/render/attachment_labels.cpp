#include "render/attachment_labels.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>

namespace ks {

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onClick) onClick();
  QLabel::mouseReleaseEvent(event);
}

namespace {
// Below this a picture is no longer recognisable; the row wraps long before.
constexpr int kSmallestThumbnailSide = 24;
}  // namespace

ThumbnailLabel::ThumbnailLabel(const QPixmap& pixmap, QWidget* parent)
    : ClickableLabel(parent), natural_(pixmap.size()) {
  setPixmap(pixmap);
  setScaledContents(true);
  setMaximumSize(natural_);
}

QSize ThumbnailLabel::sizeHint() const { return natural_; }

QSize ThumbnailLabel::minimumSizeHint() const {
  const int width = std::min(natural_.width(), kSmallestThumbnailSide);
  return {width, heightForWidth(width)};
}

int ThumbnailLabel::heightForWidth(int width) const {
  if (natural_.width() <= 0) return natural_.height();
  return std::max(1, (width * natural_.height() + natural_.width() / 2) / natural_.width());
}

AttachmentChip::AttachmentChip(const QString& lead, const QString& name, const QString& tail, QWidget* parent)
    : ClickableLabel(lead + name + tail, parent), lead_(lead), name_(name), tail_(tail) {
  // A label with a border indents its text by an "x" unless told otherwise, which would push
  // the end of the size out of a chip measured to fit its text.
  setIndent(0);
}

int AttachmentChip::FrameWidth() const { return width() - contentsRect().width() + 2 * margin(); }

QSize AttachmentChip::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  hint.setWidth(fontMetrics().horizontalAdvance(FullText()) + FrameWidth() + 1);
  return hint;
}

QSize AttachmentChip::minimumSizeHint() const {
  QSize hint = QLabel::minimumSizeHint();
  const QFontMetrics fm = fontMetrics();
  hint.setWidth(fm.horizontalAdvance(lead_ + QStringLiteral("…") + tail_) + FrameWidth() + 1);
  return hint;
}

void AttachmentChip::resizeEvent(QResizeEvent* event) {
  ClickableLabel::resizeEvent(event);
  const QFontMetrics fm = fontMetrics();
  const int room = contentsRect().width() - 2 * margin() - 1;
  QString shown = FullText();
  if (fm.horizontalAdvance(shown) > room) {
    const int nameRoom = std::max(0, room - fm.horizontalAdvance(lead_ + tail_));
    shown = lead_ + fm.elidedText(name_, Qt::ElideMiddle, nameRoom) + tail_;
  }
  if (shown != text()) setText(shown);
}

}  // namespace ks
