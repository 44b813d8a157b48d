#pragma once

#include <QObject>
#include <cstddef>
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
  // The bubble of messages[index], built now when it still waits as a placeholder; null
  // when the list holds no such message.
  MessageBubble* BubbleAt(size_t index);
  // Builds the bubbles whose placeholders have come near the view.
  void BuildInView();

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
