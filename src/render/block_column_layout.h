#pragma once

#include <QLayout>
#include <QList>

namespace ks {

// The column of a bubble's block widgets: each block exactly as tall as its size hint,
// stacked from the top with a fixed spacing. Unlike a box layout it never squeezes a block
// when the column is shorter than its content. Qt lays out a grown block's column before
// the bubble around it has grown; a box layout would squeeze every block for that moment
// and move (and repaint) all of them twice, every time a streamed reply gains a line.
class BlockColumnLayout : public QLayout {
 public:
  explicit BlockColumnLayout(QWidget* parent, int spacing);
  ~BlockColumnLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  QSize maximumSize() const override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  void setGeometry(const QRect& rect) override;

 private:
  int ColumnHeight() const;

  QList<QLayoutItem*> items_;
  int spacing_;
};

}  // namespace ks
