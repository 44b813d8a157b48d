#pragma once

#include <QLabel>

class QTimer;

namespace ks {

// A short message floating at the bottom centre of its parent window for a few seconds.
// It lets every click through, so it never gets in the way of the cards below it.
class NoticeToast : public QLabel {
 public:
  explicit NoticeToast(QWidget* parent);
  ~NoticeToast() override;

  // Shows `text` for `durationMs`, replacing whatever message is showing.
  void ShowFor(const QString& text, int durationMs);
  // Keeps the message at the bottom centre; the window calls it when it resizes.
  void Place();
  int DurationMs() const;

 private:
  QTimer* hideTimer = nullptr;
};

}  // namespace ks
