#pragma once

#include <QWidget>
#include <functional>

class QAbstractButton;

namespace ks {

// What the user asked a message's action row to do.
enum class MessageAction { kCopy, kEdit, kDelete };

// The small row of actions a bubble shows while the pointer is over it or the keyboard is
// in it: copy for every message, edit for the user's own, delete for every message. It
// floats over the bubble's corner instead of taking a place in its layout, so showing it
// moves nothing, and it is made only when first needed.
class MessageActions : public QWidget {
  Q_OBJECT

 public:
  MessageActions(bool userMessage, QWidget* parent);

  // The button of `action`; null when this row has none (edit on a reply).
  QAbstractButton* Button(MessageAction action) const;

 signals:
  void Chosen(MessageAction action);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ks
