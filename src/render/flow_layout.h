#pragma once

#include <QLayout>
#include <QList>

namespace ks {

// Lays its items out left to right and starts a new line when the next one does not fit,
// so a row of thumbnails and chips never overlaps and grows downwards when it narrows.
// Its height follows its width (heightForWidth), which the layouts above it pass on.
// An item wider than a whole line gets the line's width: one that has a height for its
// width (a picture keeping its proportions) takes that height, any other keeps its own.
// The size hint is everything on one line; the minimum width is the narrowest any item
// may become.
class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items within `rect` (only measures when `place` is false); returns the
  // height used, margins included.
  int Arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
};

}  // namespace ks
