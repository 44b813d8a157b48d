/*
 * Keeps the first time of each event in a reply and derives the durations from those marks.
 */
#include "net/reply_clock.h"

namespace ks {

void ReplyClock::Thinking(Clock::time_point at) {
  if (!firstToken_) firstToken_ = at;
  if (!thinkingBegan_) thinkingBegan_ = at;
}

void ReplyClock::Answer(Clock::time_point at) {
  if (!firstToken_) firstToken_ = at;
  if (!answerBegan_) answerBegan_ = at;
}

void ReplyClock::AnswerWasThinking() {
  if (!answerBegan_) return;
  // Text begun at 300 ms becomes thinking; if the answer then starts at 900 ms, ThinkingMs gives
  // 600 and the first token stays at 300.
  if (!thinkingBegan_ || *answerBegan_ < *thinkingBegan_) thinkingBegan_ = answerBegan_;
  answerBegan_.reset();
}

void ReplyClock::End(Clock::time_point at) {
  if (!ended_) ended_ = at;
}

std::optional<std::uint64_t> ReplyClock::ThinkingMs() const {
  if (!thinkingBegan_) return std::nullopt;
  return Since(*thinkingBegan_, answerBegan_ ? answerBegan_ : ended_);
}

std::optional<std::uint64_t> ReplyClock::Since(Clock::time_point from, std::optional<Clock::time_point> to) {
  if (!to) return std::nullopt;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*to - from).count();
  // A negative span would wrap to a huge unsigned number, so it counts as 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace ks
