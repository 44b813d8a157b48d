/*
 * Places items in rows from left to right and wraps them. One routine, Arrange, does both jobs:
 * heightForWidth runs it to measure only and setGeometry runs it to place, so the reported height
 * and the real placement follow the same rules. The layout owns its items until takeAt hands one
 * out.
 */
#include "render/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace ks {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {}

// takeAt(0) gives up one item per pass and returns null once the list is empty, which ends the
// loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

int FlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  // Gaps lie between shown items: three need two, and the max keeps an empty row from counting a
  // negative gap.
  width += std::max(0, shown - 1) * hSpacing_;
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
  int width = 0;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) width = std::max(width, item->minimumSize().width());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int lineWidth = std::max(1, area.width());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize size = item->sizeHint();
    if (size.width() > lineWidth) {
      size.setWidth(std::max(lineWidth, item->minimumSize().width()));
      if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
    }
    // The first item on a line never wraps, however wide. With 100 px and 8 px gaps, items of 60
    // and 40 px take two lines, as 68 + 40 exceeds 100.
    if (x > area.x() && x + size.width() > area.x() + lineWidth) {
      x = area.x();
      y += lineHeight + vSpacing_;
      lineHeight = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + hSpacing_;
    lineHeight = std::max(lineHeight, size.height());
  }
  // y already counts the top margin, so only the bottom one is added.
  return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace ks
