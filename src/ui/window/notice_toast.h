#pragma once

#include <QLabel>
#include <QPointer>

class QTimer;

namespace ks {

// A short message floating for a few seconds at the bottom centre of an area of its parent
// window that holds no controls (the chat's message list), or of the whole window while that
// area is not shown. It lets every click through, so it never gets in the way.
class NoticeToast : public QLabel {
 public:
  explicit NoticeToast(QWidget* parent);
  ~NoticeToast() override;

  // The widget, inside the parent, whose bottom centre the message floats over.
  void SetArea(QWidget* area);
  // Shows `text` for `durationMs`, replacing whatever message is showing.
  void ShowFor(const QString& text, int durationMs);
  // Keeps the message in its place; the window calls it when it resizes.
  void Place();
  int DurationMs() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect AreaInParent() const;

  QTimer* hideTimer = nullptr;
  QPointer<QWidget> area;
};

}  // namespace ks
