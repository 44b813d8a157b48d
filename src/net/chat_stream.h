#pragma once

#include <mutex>
#include <string>

#include "net/worker_thread.h"

namespace ks {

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

  // False when nothing is available. Otherwise `text` receives (replacing its content) the
  // answer text since the last drain, `error` the run's first error ("" when none), and
  // `finished` is true exactly once per run, on the first drain after the worker ended.
  bool Drain(std::string& text, std::string& error, bool& finished);

  // True from Start until the worker has finished.
  bool IsRunning() const { return worker.IsRunning(); }

 private:
  void Worker(std::string url, std::string apiKey, std::string body);

  std::mutex mutex;  // guards the three fields below
  std::string pending;
  std::string error;
  bool done = true;  // so a never-started stream reports one finished drain

  WorkerThread worker;  // last: joined before the fields its job fills go
};

}  // namespace ks
