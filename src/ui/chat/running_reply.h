#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "conversation/chat_message.h"

class QTimer;

namespace ks {

class ChatStream;
class MessageBubble;
struct StreamDrain;

// How a reply ended.
enum class ReplyEnd { kCompleted, kFailed, kStopped };

// The reply being streamed: takes the stream's text on a steady tick into its message,
// reveals it in the bubble a little at a time (a typewriter, so a burst of text does not
// appear all at once), and finishes it — completed, failed or stopped — in one place.
class RunningReply : public QObject {
  Q_OBJECT

 public:
  // `messages` holds the reply's message and outlives this object.
  explicit RunningReply(std::vector<ChatMessage>& messages);
  ~RunningReply() override;

  // Streams the answer to `body` into messages[index], shown by `bubble`.
  void Start(MessageBubble* bubble, size_t index, const std::string& url, const std::string& apiKey,
             const std::string& body);
  // Ends the reply at once and keeps what has arrived.
  void Stop();

  bool IsRunning() const { return running_; }
  // Whether the reveal's ticks run.
  bool IsTicking() const;
  // The part of the reply the bubble shows now ("" when idle).
  QString ShownText() const { return text_.left(revealed_); }
  // Settles the bubble's layout up to `top`, right before the window paints it.
  void FlushLayoutBeforePaint(const QWidget* top);

 signals:
  // More of the reply arrived or is shown: the list may follow it.
  void Grew();
  // A tick is about to show more text; a scroll that waits for the tick goes first.
  void RevealTicking();
  // The ticks have stopped for good (the reply is ending).
  void TicksStopped();
  // The reply has ended and its message holds its final text.
  void Ended(ReplyEnd how);

 private:
  void Tick();
  void KeepThinkingAndUsage(ChatMessage& message, const StreamDrain& drained);
  void Reveal(bool all);
  void RevealThinking(bool rest);
  void Finish(ReplyEnd how);
  void Reset();
  bool HoldsMessage() const;

  std::vector<ChatMessage>& messages_;
  std::unique_ptr<ChatStream> stream_;
  QTimer* tick_ = nullptr;
  bool running_ = false;
  QPointer<MessageBubble> bubble_;
  int index_ = -1;
  QString text_;  // everything received so far
  int revealed_ = 0;
  QString thinking_;  // all thinking received so far
  int thinkingRevealed_ = 0;
  std::string error_;
};

}  // namespace ks
