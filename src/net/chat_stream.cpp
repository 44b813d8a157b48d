#include "net/chat_stream.h"

#include <utility>

#include "net/http.h"
#include "net/sse_lines.h"
#include "net/think_tag_splitter.h"

namespace ks {

ChatStream::~ChatStream() { worker_.Stop(); }

void ChatStream::Start(const std::string& url, const std::string& apiKey, const std::string& body) {
  worker_.Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingText_.clear();
    pendingThinking_.clear();
    answerWasThinking_ = false;
    answerHandedOut_ = false;
    error_.clear();
    usage_ = TokenUsage{};
    clock_ = ReplyClock(ReplyClock::Clock::now());
    done_ = false;
  }
  worker_.Start([this, url, apiKey, body] { Worker(url, apiKey, body); });
}

void ChatStream::Cancel() { worker_.RequestStop(); }

void ChatStream::Stop() { worker_.Stop(); }

bool ChatStream::Drain(StreamDrain& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pendingText_.empty() && pendingThinking_.empty() && !answerWasThinking_ && error_.empty() && !done_)
    return false;
  out.text = std::move(pendingText_);
  pendingText_.clear();
  out.thinking = std::move(pendingThinking_);
  pendingThinking_.clear();
  out.answerWasThinking = std::exchange(answerWasThinking_, false);
  if (!out.text.empty()) answerHandedOut_ = true;
  out.error = error_;
  out.usage = usage_;
  out.firstTokenMs = clock_.FirstTokenMs();
  out.thinkingMs = clock_.ThinkingMs();
  out.totalMs = clock_.TotalMs();
  out.finished = done_ && !worker_.IsRunning();
  if (out.finished) done_ = false;
  return true;
}

void ChatStream::Worker(std::string url, std::string apiKey, std::string body) {
  ThinkTagSplitter splitter;
  // Under the lock: what one line, or the end of the content, adds to the reply.
  const auto take = [this](const std::string& thinking, const ThinkTagSplitter::Parts& parts) {
    const auto now = ReplyClock::Clock::now();
    if (parts.earlierAnswerIsThinking) {
      clock_.AnswerWasThinking();
      // Text not yet drained simply changes sides; what was drained is moved by the GUI.
      if (answerHandedOut_) answerWasThinking_ = true;
      answerHandedOut_ = false;
      pendingThinking_ += pendingText_;
      pendingText_.clear();
    }
    if (!thinking.empty() || !parts.thinking.empty()) clock_.Thinking(now);
    if (!parts.answer.empty()) clock_.Answer(now);
    pendingThinking_ += thinking;
    pendingThinking_ += parts.thinking;
    pendingText_ += parts.answer;
  };
  SseAnswerReader reader([this, &splitter, &take](SseLineResult& r) {
    const ThinkTagSplitter::Parts parts = splitter.Feed(r.text);
    std::lock_guard<std::mutex> lock(mutex_);
    take(r.thinking, parts);
    if (r.usage) usage_ = *r.usage;
    if (error_.empty()) error_ = std::move(r.error);
  });
  // A body the reader cannot go on with ends the run: the reader has reported why, and
  // the exchange stops as it would for the stop button.
  const HttpDataCallback onData = [this, &reader](const char* data, std::size_t size) {
    if (!reader.Feed(data, size)) worker_.RequestStop();
  };

  int status = 0;
  std::string failure;
  const HttpEnd end = HttpPostStream(url, apiKey, body, onData, status, failure, &worker_.StopFlag());
  // Only a whole answer may end with a half-sent last line; a stop, the user's or the
  // reader's, is no error worth showing (the reader has said why it stopped).
  if (end == HttpEnd::kFinished) reader.Finish();
  const ThinkTagSplitter::Parts rest = splitter.Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    take("", rest);
    clock_.End(ReplyClock::Clock::now());
    if (end == HttpEnd::kFailed && error_.empty()) error_ = failure;
    done_ = true;
  }
}

}  // namespace ks
