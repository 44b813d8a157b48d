#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <functional>

namespace ks {

// A label that reports left-button clicks to its owner.
class ClickableLabel : public QLabel {
 public:
  using QLabel::QLabel;

  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A picture at its own size when there is room; narrower than that it shrinks and keeps
// its proportions instead of being cut off.
class ThumbnailLabel : public ClickableLabel {
 public:
  ThumbnailLabel(const QPixmap& pixmap, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  QSize natural_;
};

// One line of text: `lead`, `name`, `tail`. Given less than its full width it shortens the
// name in the middle (keeping the end of a file name with its suffix) and always shows the
// lead and the tail, so a size never gets cut.
class AttachmentChip : public ClickableLabel {
 public:
  AttachmentChip(const QString& lead, const QString& name, const QString& tail, QWidget* parent);

  // The whole text, as shown when there is room.
  QString FullText() const { return lead_ + name_ + tail_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The label's own width around the text (border and padding of its style sheet).
  int FrameWidth() const;

  QString lead_;
  QString name_;
  QString tail_;
};

}  // namespace ks
