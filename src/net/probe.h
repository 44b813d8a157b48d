#pragma once

#include <mutex>
#include <string>

#include "net/worker_thread.h"

namespace ks {

// Tests whether a chat-completions URL, key and model work, with one tiny non-streamed
// request on a worker thread; the result is one line of text and a success flag, taken
// out with Poll. The configuration is never touched. Start, Stop and Poll belong to one
// thread (the GUI thread).
class Probe {
 public:
  Probe() = default;
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // `url` is already the chat-completions URL. A probe still running is stopped first.
  void Start(const std::string& url, const std::string& apiKey, const std::string& model);

  // Asks the worker to stop and waits for it.
  void Stop();

  // True exactly once per probe, when its result is ready; fills `message` and `ok` then
  // and leaves them alone otherwise.
  bool Poll(std::string& message, bool& ok);

  // True from Start until the worker has stored its result; false with nothing to Poll
  // means the worker ended without one.
  bool IsRunning() const { return worker.IsRunning(); }

 private:
  void Worker(std::string url, std::string apiKey, std::string model);

  std::mutex mutex;  // guards the three fields below
  std::string message;
  bool ok = false;
  bool ready = false;

  WorkerThread worker;  // last: joined before the fields its job fills go
};

}  // namespace ks
