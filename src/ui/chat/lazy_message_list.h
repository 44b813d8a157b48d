#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "conversation/chat_message.h"

class QScrollArea;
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
  // Shows the whole conversation: the newest messages fill the view (and the screen above
  // it) at once, older ones wait as placeholders. A short conversation is built completely.
  void ShowAll();
  void Clear();
  // Builds the bubbles whose placeholders have come near the view.
  void BuildInView();

  // The message a built bubble shows, as its index in the conversation; -1 for a widget
  // that is not one of the list's bubbles.
  int IndexOf(const QWidget* bubble) const;
  // The built bubble of messages[index]; null while it waits as a placeholder.
  MessageBubble* BubbleAt(size_t index) const;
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

  QScrollArea* area_ = nullptr;
  const std::vector<ChatMessage>& messages_;
  ListFollower* follower_ = nullptr;
  BubbleMaker make_;
  QWidget* host_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  int placeholders_ = 0;  // older messages not built yet
  bool building_ = false;
};

}  // namespace ks
