#pragma once

// Helpers shared by the streaming-client tests.

#include <chrono>
#include <string>
#include <thread>

#include "net/chat_stream.h"

namespace ks::test {

// One streamed chunk object carrying `text` as its delta content.
inline std::string Delta(const std::string& text) {
  return R"({"choices":[{"index":0,"delta":{"content":")" + text + R"("}}]})";
}

// One streamed chunk object carrying `text` as its delta's `field` (a thinking field).
inline std::string DeltaOf(const std::string& field, const std::string& text) {
  return R"({"choices":[{"index":0,"delta":{")" + field + R"(":")" + text + R"("}}]})";
}

// What the GUI would collect from one run: all text and thinking (the answer moved to the
// thinking as a drain says), the last error and figures seen, and how many drains reported
// the end.
struct DrainedRun {
  std::string text;
  std::string thinking;
  int answerMoves = 0;
  std::string error;
  int finished = 0;
  StreamDrain last;
};

// Polls like the chat panel does until the run reports its end (or the time limit passes).
inline DrainedRun DrainUntilFinished(ChatStream& stream,
                                     std::chrono::seconds limit = std::chrono::seconds(30)) {
  DrainedRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    StreamDrain drained;
    drained.text = "stale";
    if (stream.Drain(drained)) {
      if (drained.answerWasThinking) {
        ++run.answerMoves;
        run.thinking += run.text;
        run.text.clear();
      }
      run.text += drained.text;
      run.thinking += drained.thinking;
      run.error = drained.error;
      run.last = drained;
      if (drained.finished) {
        ++run.finished;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return run;
}

}  // namespace ks::test
