#pragma once

#include <QFrame>

namespace ks {

// What a first start shows in the empty message list: what to do before the first
// question, and a button that opens the settings. It floats in the middle of the widget it
// is given as parent (the list's viewport) and is no part of the conversation.
class EmptyChatHint : public QFrame {
  Q_OBJECT

 public:
  explicit EmptyChatHint(QWidget* parent);

 signals:
  void SettingsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Place();
};

}  // namespace ks
