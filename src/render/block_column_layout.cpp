/*
 * Reports the size of a single column of items to Qt and places them in it. All three size methods
 * take their height from ColumnHeight, and setGeometry walks the items by the same rules, so the
 * reported height matches the placed stack as long as both skip empty items and add the spacing
 * alike. Items belong to the layout until takeAt hands them out.
 */
#include "render/block_column_layout.h"

#include <QWidget>
#include <algorithm>

namespace ks {

BlockColumnLayout::BlockColumnLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

BlockColumnLayout::~BlockColumnLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void BlockColumnLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

QLayoutItem* BlockColumnLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* BlockColumnLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

int BlockColumnLayout::ColumnHeight() const {
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;  // a hidden block
    height += item->sizeHint().height();
    ++shown;
  }
  // Spacing counts only between shown blocks: three of them with a spacing of 8 add 16. The clamp
  // keeps a column with none at 0 instead of -8.
  return height + std::max(0, shown - 1) * spacing_;
}

QSize BlockColumnLayout::sizeHint() const {
  int width = 0;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) width = std::max(width, item->sizeHint().width());
  }
  return {width, ColumnHeight()};
}

QSize BlockColumnLayout::minimumSize() const {
  int width = 0;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) width = std::max(width, item->minimumSize().width());
  }
  return {width, ColumnHeight()};
}

QSize BlockColumnLayout::maximumSize() const { return {QLAYOUTSIZE_MAX, ColumnHeight()}; }

void BlockColumnLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  int y = rect.top();
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int height = item->sizeHint().height();
    // A block with a smaller maximum width keeps that width at the left edge.
    const int width = std::min(rect.width(), item->maximumSize().width());
    item->setGeometry(QRect(rect.left(), y, width, height));
    y += height + spacing_;
  }
}

}  // namespace ks
