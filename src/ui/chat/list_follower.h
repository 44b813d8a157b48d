#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QScrollArea;
class QTimer;

namespace ks {

// Keeps the message list at its newest text: while the user has not moved away from the
// bottom, new text eases the list down; the wheel, the scroll bar and the keys take it away
// and bring it back. Also holds what the user is looking at in place while heights above
// it change.
class ListFollower : public QObject {
  Q_OBJECT

 public:
  explicit ListFollower(QScrollArea* area);

  // Whether a reply is streaming (its growth is followed) and whether the reveal's ticks
  // run (the easing then steps on them, not on a timer of its own).
  void SetReplyState(std::function<bool()> streaming, std::function<bool()> revealTicking);

  // New text (force = false) moves the list only while it sticks to the bottom. A forced
  // follow (a reply starts or ends, a conversation is shown) goes to the bottom and also
  // follows the list's later layout, until the user moves the list away from the bottom.
  void Follow(bool force);
  // The list is about to change height for another reason than new text (bubbles built in
  // place of placeholders). Whether the user has left the bottom is decided first, as the
  // follow rule would decide it from an unchanged list.
  void NoteMoveAwayBeforeResize();
  // A reveal tick: the easing step that waits for it is taken now.
  void StepWithReveal();
  // The reveal's ticks stopped: the easing goes on by its own timer.
  void HandEasingToTimer();

  // Holds `widget` `offset` pixels below the top of the view until the user (or the follow
  // rule) moves the list. A widget already held stays held.
  void HoldInView(QWidget* widget, int offset);

  // Brings `widget` to `offset` pixels below the top of the view and holds it there: the
  // list stops following the bottom until the user goes back there.
  void ShowInView(QWidget* widget, int offset);

  // The list's height or position changed (its scroll bar's range or value).
  void OnRangeChanged();
  void OnValueChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MoveTo(int value);
  void NoteMoved();
  void StartEasing();
  void EaseStep();
  void StopEasing();
  void KeepHeldInPlace();

  QScrollArea* area_ = nullptr;
  QTimer* easeTimer_ = nullptr;
  std::function<bool()> streaming_ = [] { return false; };
  std::function<bool()> revealTicking_ = [] { return false; };
  bool stickToBottom_ = true;
  bool easeWithReveal_ = false;  // the easing runs on the reveal's ticks while a reply streams
  int lastMax_ = 0;
  bool followPending_ = false;  // a forced follow still follows later layout
  bool moving_ = false;         // the follow rule itself moves the list
  QPointer<QWidget> held_;      // held in place while heights above it change
  int heldOffset_ = 0;
  bool restoring_ = false;  // the list moves to keep the held widget in place
};

}  // namespace ks
