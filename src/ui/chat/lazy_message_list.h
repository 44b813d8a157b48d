#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <vector>

#include "conversation/chat_message.h"

class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace ks {

class ListFollower;
class MessageBubble;

// The column of message bubbles inside the list's scroll area. A long conversation is
// built lazily: an older message starts as a placeholder of about its bubble's height, and
// once the placeholder nears the visible part of the list it is replaced by the real
// bubble, while the follower holds what the user is looking at in place.
class LazyMessageList : public QObject {
  Q_OBJECT

 public:
  // Builds the bubble of a message inside `host`.
  using BubbleMaker = std::function<MessageBubble*(const ChatMessage& message, QWidget* host)>;

  // `messages` is the conversation the placeholders stand for; it outlives the list.
  LazyMessageList(QScrollArea* area, const std::vector<ChatMessage>& messages, ListFollower* follower,
                  BubbleMaker make);

  // The widget inside the scroll area that holds the bubbles.
  QWidget* Host() const { return host_; }
  bool IsEmpty() const;
  // Builds the bubble of `message` at the end of the list.
  MessageBubble* Append(const ChatMessage& message);
  // Shows the whole conversation: the newest messages that fill the view are built and laid
  // out at once, older ones wait as placeholders and are built on later turns of the loop.
  void ShowAll();
  void Clear();
  // The bubble of messages[index], built now when it still waits as a placeholder; null
  // when the list holds no such message.
  MessageBubble* BubbleAt(size_t index);
  // Builds the bubbles whose placeholders have come into the view (those near it are built
  // on later turns, see BuildAheadOne).
  void BuildInView();
  // Gives the bubbles far from the view back as placeholders of their exact height (a shown
  // bubble's documents and layouts are most of the memory a conversation holds); they are
  // built again when they come near, as the older messages of an opened conversation are.
  // The newest bubble (a reply may stream into it) and bubbles holding a selection or the
  // focus stay.
  void ReleaseFarBubbles();
  // Gives the far bubbles back once the list has not moved or changed for kReleaseDelayMs:
  // never between the frames of a streaming reply or a scroll, and only where the layout
  // has settled.
  void ReleaseFarBubblesSoon();
  static constexpr int kReleaseDelayMs = 500;
  // Builds the bubble of the placeholder nearest the view, within a few screens of it, and
  // asks for the next one on a later turn of the event loop: reading back then finds the
  // bubbles built, instead of building them in the frame that scrolls to them. False when
  // there was none to build.
  bool BuildAheadOne();

  // The message a built bubble shows, as its index in the conversation; -1 for a widget
  // that is not one of the list's bubbles.
  int IndexOf(const QWidget* bubble) const;
  // Takes out the bubbles (or placeholders) of `count` messages from `first` on, after
  // the conversation lost those messages; the placeholders behind them then stand for the
  // messages that moved up.
  void Remove(size_t first, size_t count);
  // The bubbles built so far, in the conversation's order.
  std::vector<MessageBubble*> BuiltBubbles() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int EstimatedHeight(const ChatMessage& message) const;
  bool MayRelease(int item, int from, int to) const;
  // Replaces the placeholders at the layout positions `items` (ascending) by their bubbles,
  // holding what is in view in place.
  void BuildPlaceholders(const std::vector<int>& items);
  void ScheduleBuildAhead();
  void FillViewAtBottom(std::vector<MessageBubble*> built);

  QScrollArea* area_ = nullptr;
  const std::vector<ChatMessage>& messages_;
  ListFollower* follower_ = nullptr;
  BubbleMaker make_;
  QWidget* host_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  int placeholders_ = 0;  // older messages not built yet
  bool building_ = false;
  QTimer* releaseTimer_ = nullptr;  // made when first needed
  QTimer* buildAhead_ = nullptr;
};

}  // namespace ks
