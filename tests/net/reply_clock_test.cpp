/*
 * Replays short scripts of timed events into a ReplyClock and checks the first-token, thinking and
 * total times it gives back. Replay turns the event letters into calls, in order, and reads the
 * three figures after the last one. A figure the events never settled is expected as an empty
 * optional, not as zero.
 */
#include "net/reply_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ks {
namespace {

using std::chrono::milliseconds;
using Ms = std::optional<std::uint64_t>;

// The figures of a run whose events come at the given milliseconds after its start: "t"
// thinking, "a" answer, "m" the answer was thinking (no time), "e" the end.
struct Figures {
  Ms firstToken, thinking, total;
};

Figures Replay(const std::string& events, const std::vector<int>& at) {
  const auto began = ReplyClock::Clock::now();
  ReplyClock clock(began);
  std::size_t next = 0;
  for (char event : events) {
    // An 'm' takes no entry from `at`, so "aamae" goes with four times, not five; at() throws if a
    // script has too few.
    const auto when = event == 'm' ? began : began + milliseconds(at.at(next++));
    switch (event) {
      case 't': clock.Thinking(when); break;
      case 'a': clock.Answer(when); break;
      case 'm': clock.AnswerWasThinking(); break;
      case 'e': clock.End(when); break;
    }
  }
  return {clock.FirstTokenMs(), clock.ThinkingMs(), clock.TotalMs()};
}

TEST(ReplyClock, MeasuresFromTheOrderOfEvents) {
  // In "aamae" the answer begun at 40 turns out to be thinking, which lasts until the next answer
  // at 500: 500 - 40 = 460.
  const struct {
    const char* what;
    std::string events;
    std::vector<int> at;
    Figures figures;
  } cases[] = {
      {"nothing yet", "", {}, {std::nullopt, std::nullopt, std::nullopt}},
      {"an answer without thinking", "aae", {100, 150, 400}, {100, std::nullopt, 400}},
      {"thinking, then the answer", "ttaae", {50, 80, 900, 950, 1000}, {50, 850, 1000}},
      {"still thinking", "tt", {50, 80}, {50, std::nullopt, std::nullopt}},
      {"thinking to the end", "tte", {50, 80, 700}, {50, 650, 700}},
      {"an answer that was thinking", "aamae", {40, 60, 500, 900}, {40, 460, 900}},
      {"the end counts once", "aee", {10, 20, 30}, {10, std::nullopt, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Figures f = Replay(c.events, c.at);
    EXPECT_EQ(f.firstToken, c.figures.firstToken);
    EXPECT_EQ(f.thinking, c.figures.thinking);
    EXPECT_EQ(f.total, c.figures.total);
  }
}

}  // namespace
}  // namespace ks
