#include "ui/chat/running_reply.h"

#include <QTimer>
#include <algorithm>

#include "net/chat_stream.h"
#include "render/message_bubble.h"

namespace ks {

namespace {

constexpr int kTickMs = 16;
constexpr int kMaxRevealPerTick = 24;

// The text a reply keeps when it ends: what arrived, with the error (if any) said below it,
// or a word that nothing came.
void CloseReplyText(ChatMessage& message, ReplyEnd how, const std::string& error) {
  std::string& reply = message.text;
  if (how == ReplyEnd::kStopped) {
    if (reply.empty()) reply = "（已停止）";
    return;
  }
  if (!error.empty()) message.errorAt = reply.size();
  if (!reply.empty() && !error.empty()) reply += "\n\n> " + error;
  else if (reply.empty() && !error.empty()) reply = "请求失败：" + error;
  else if (reply.empty()) reply = "（无内容返回）";
}

}  // namespace

RunningReply::RunningReply(std::vector<ChatMessage>& messages)
    : messages_(messages), stream_(std::make_unique<ChatStream>()) {
  tick_ = new QTimer(this);
  tick_->setInterval(kTickMs);
  connect(tick_, &QTimer::timeout, this, &RunningReply::Tick);
}

RunningReply::~RunningReply() { stream_->Stop(); }

void RunningReply::Start(MessageBubble* bubble, size_t index, const std::string& url,
                         const std::string& apiKey, const std::string& body) {
  Reset();
  running_ = true;
  bubble_ = bubble;
  index_ = static_cast<int>(index);
  stream_->Start(url, apiKey, body);
  tick_->start();
}

void RunningReply::Stop() {
  if (!running_) return;
  stream_->Cancel();
  Finish(ReplyEnd::kStopped);
}

bool RunningReply::IsTicking() const { return tick_->isActive(); }

bool RunningReply::HoldsMessage() const { return index_ >= 0 && index_ < static_cast<int>(messages_.size()); }

void RunningReply::FlushLayoutBeforePaint(const QWidget* top) {
  if (running_ && bubble_) bubble_->FlushPendingLayout(top);
}

void RunningReply::Tick() {
  StreamDrain drained;
  if (stream_->Drain(drained)) {
    if (!drained.error.empty()) error_ = drained.error;
    if (HoldsMessage()) {
      ChatMessage& message = messages_[static_cast<size_t>(index_)];
      KeepThinkingAndUsage(message, drained);
      if (!drained.text.empty()) {
        message.text += drained.text;
        // The stream hands over whole decoded strings, so converting only the new part gives
        // the same text as converting everything again.
        text_ += QString::fromUtf8(drained.text.data(), static_cast<int>(drained.text.size()));
        emit Grew();
      }
    }
  }
  // Scrolling first: Qt moves the already painted pixels of a scrolled view only while
  // nothing in it waits to be repainted; after the reveal it would repaint the whole view.
  emit RevealTicking();
  Reveal(false);
  if (drained.finished && running_) Finish(error_.empty() ? ReplyEnd::kCompleted : ReplyEnd::kFailed);
}

// The thinking and the figures are kept on the message, apart from the answer; the
// thinking is revealed above the answer as the answer is.
void RunningReply::KeepThinkingAndUsage(ChatMessage& message, const StreamDrain& drained) {
  if (drained.answerWasThinking) {
    message.thinking += message.text;
    message.text.clear();
    thinking_ += text_;
    text_.clear();
    revealed_ = 0;
    if (bubble_) bubble_->SetText(QString());
  }
  if (!drained.thinking.empty()) {
    message.thinking += drained.thinking;
    thinking_ += QString::fromUtf8(drained.thinking.data(), static_cast<int>(drained.thinking.size()));
    emit Grew();
  }
  message.thinkingMs = drained.thinkingMs;
  ReplyUsage& usage = message.usage;
  usage.promptTokens = drained.usage.promptTokens;
  usage.completionTokens = drained.usage.completionTokens;
  usage.totalTokens = drained.usage.totalTokens;
  usage.reasoningTokens = drained.usage.reasoningTokens;
  usage.firstTokenMs = drained.firstTokenMs;
  usage.totalMs = drained.totalMs;
}

void RunningReply::Reveal(bool all) {
  if (!bubble_ || index_ < 0) return;
  // Once the answer has begun, the rest of the thinking goes in at once: it folds away.
  if (thinkingRevealed_ < thinking_.size()) RevealThinking(all || !text_.isEmpty());
  const int total = static_cast<int>(text_.size());
  const int shown = revealed_;
  if (shown >= total) return;
  // The model's first answer text folds the thinking; the program's own closing words do not.
  if (shown == 0 && !all && thinkingRevealed_ > 0 && HoldsMessage()) {
    bubble_->FoldThinking(messages_[static_cast<size_t>(index_)].thinkingMs);
  }
  const int step = all ? total - shown : std::clamp((total - shown) / 4, 1, kMaxRevealPerTick);
  int end = std::min(total, shown + step);
  if (end < total && text_.at(end - 1).isHighSurrogate()) ++end;
  revealed_ = end;
  bubble_->SetText(text_.left(end));
  emit Grew();
}

// The thinking's own typewriter, with the answer's budget per tick.
void RunningReply::RevealThinking(bool rest) {
  const int total = static_cast<int>(thinking_.size());
  const int shown = thinkingRevealed_;
  int end = rest ? total : std::min(total, shown + std::clamp((total - shown) / 4, 1, kMaxRevealPerTick));
  if (end < total && thinking_.at(end - 1).isHighSurrogate()) ++end;
  thinkingRevealed_ = end;
  bubble_->AppendThinking(QStringView(thinking_).sliced(shown, end - shown).toString());
  emit Grew();
}

void RunningReply::Finish(ReplyEnd how) {
  tick_->stop();
  emit TicksStopped();
  if (HoldsMessage()) {
    ChatMessage& message = messages_[static_cast<size_t>(index_)];
    CloseReplyText(message, how, error_);
    if (bubble_) {
      text_ = QString::fromStdString(message.text);
      Reveal(true);
      bubble_->ShowFigures(message);
      bubble_->FinishStreaming();
    }
  }
  Reset();
  emit Ended(how);
}

// The one place the reply's state goes back to idle.
void RunningReply::Reset() {
  running_ = false;
  bubble_ = nullptr;
  index_ = -1;
  text_.clear();
  revealed_ = 0;
  thinking_.clear();
  thinkingRevealed_ = 0;
  error_.clear();
}

}  // namespace ks
