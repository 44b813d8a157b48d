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

// What the GUI would collect from one run: all text, the last error seen, and how many
// drains reported the end.
struct DrainedRun {
  std::string text;
  std::string error;
  int finished = 0;
};

// Polls like the chat panel does until the run reports its end (or the time limit passes).
inline DrainedRun DrainUntilFinished(ChatStream& stream,
                                     std::chrono::seconds limit = std::chrono::seconds(30)) {
  DrainedRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = "stale";
    std::string error;
    bool finished = false;
    if (stream.Drain(text, error, finished)) {
      run.text += text;
      run.error = error;
      if (finished) {
        ++run.finished;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return run;
}

}  // namespace ks::test
