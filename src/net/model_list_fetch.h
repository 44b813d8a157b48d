#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "net/worker_thread.h"

namespace ks {

// One FetchModelList on a worker thread, so a dialog keeps answering while a service takes
// its time; the outcome is taken out with Poll. Start, Stop and Poll belong to one thread
// (the GUI thread).
class ModelListFetch {
 public:
  ModelListFetch() = default;
  ModelListFetch(const ModelListFetch&) = delete;
  ModelListFetch& operator=(const ModelListFetch&) = delete;

  // A fetch still running is stopped first; its outcome is never reported.
  void Start(const std::string& base, const std::string& apiKey);

  // Asks the worker to stop and waits for it (about 100 ms at most); nothing is reported.
  void Stop();

  // True exactly once per fetch, when it has ended: `ids` holds the sorted model ids, or
  // `error` says why there are none.
  bool Poll(std::vector<std::string>& ids, std::string& error);

  bool IsRunning() const { return worker_.IsRunning(); }

 private:
  std::mutex mutex_;  // guards the three fields below
  std::vector<std::string> ids_;
  std::string error_;
  bool ready_ = false;

  WorkerThread worker_;  // last: joined before the fields its job fills go
};

}  // namespace ks
