#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "net/reply_clock.h"
#include "net/token_usage.h"
#include "net/worker_thread.h"

namespace ks {

// What one Drain hands over.
struct StreamDrain {
  std::string text;      // answer text since the last drain
  std::string thinking;  // thinking text since the last drain
  // The answer text handed out by earlier drains was thinking after all (a model that
  // only closed its thinking tag): it moves to the end of the thinking, before `thinking`.
  bool answerWasThinking = false;
  std::string error;      // the run's first error, "" when none
  bool finished = false;  // true exactly once per run, on the first drain after the worker ended

  // The figures known so far. The token counts are the last the service reported. The
  // times are measured here, on the worker, in milliseconds from the start of the request:
  // to the first thinking or answer text, the thinking's length (from its first text to
  // the first answer text, or to the end), the whole run (known once it has ended).
  TokenUsage usage;
  std::optional<std::uint64_t> firstTokenMs;
  std::optional<std::uint64_t> thinkingMs;
  std::optional<std::uint64_t> totalMs;
};

// Runs one chat-completions request at a time on a worker thread and collects the streamed
// answer for the GUI, which takes it out with Drain from a timer. The worker never touches
// anything but the guarded fields below. Start, Cancel, Stop and Drain belong to one thread
// (the GUI thread) and must never be called from the worker.
class ChatStream {
 public:
  ChatStream() = default;
  ~ChatStream();
  ChatStream(const ChatStream&) = delete;
  ChatStream& operator=(const ChatStream&) = delete;

  // Begins a new run: a previous run is cancelled and joined first, and whatever it left
  // undrained is discarded. The body is posted exactly as given.
  void Start(const std::string& url, const std::string& apiKey, const std::string& body);

  // Asks the worker to stop and returns at once; the run still ends the usual way.
  void Cancel();

  // Asks the worker to stop and waits for it.
  void Stop();

  // False when nothing is available. Otherwise `out` is replaced by what arrived since the
  // last drain (see StreamDrain).
  bool Drain(StreamDrain& out);

  // True from Start until the worker has finished.
  bool IsRunning() const { return worker_.IsRunning(); }

 private:
  void Worker(std::string url, std::string apiKey, std::string body);

  std::mutex mutex_;  // guards the fields below, up to the worker
  std::string pendingText_;
  std::string pendingThinking_;
  bool answerWasThinking_ = false;
  bool answerHandedOut_ = false;  // some answer text of this run has been drained
  std::string error_;
  TokenUsage usage_;
  ReplyClock clock_{ReplyClock::Clock::now()};
  bool done_ = true;  // so a never-started stream reports one finished drain

  WorkerThread worker_;  // last: joined before the fields its job fills go
};

}  // namespace ks
