#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace ks {

// When the parts of one reply arrived, for the figures shown under it: the time to its
// first token (thinking or answer), how long the model thought (from its first thinking
// to its first answer text, or to the end when no answer came) and the whole run. Times
// are handed in, so the figures follow from the order of events alone.
class ReplyClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReplyClock(Clock::time_point began) : began_(began) {}

  void Thinking(Clock::time_point at);
  void Answer(Clock::time_point at);
  // The answer text so far turned out to be thinking: the thinking began when it did.
  void AnswerWasThinking();
  void End(Clock::time_point at);

  std::optional<std::uint64_t> FirstTokenMs() const { return Since(began_, firstToken_); }
  // Known once the answer has begun or the run has ended, and only when there was thinking.
  std::optional<std::uint64_t> ThinkingMs() const;
  std::optional<std::uint64_t> TotalMs() const { return Since(began_, ended_); }

 private:
  static std::optional<std::uint64_t> Since(Clock::time_point from, std::optional<Clock::time_point> to);

  Clock::time_point began_;
  std::optional<Clock::time_point> firstToken_;
  std::optional<Clock::time_point> thinkingBegan_;
  std::optional<Clock::time_point> answerBegan_;
  std::optional<Clock::time_point> ended_;
};

}  // namespace ks
