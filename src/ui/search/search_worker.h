#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversation/session_search.h"

namespace ks {

// Runs the search over the stored conversations on a thread of its own, so typing never
// waits for the disk. Only the newest question counts: one asked while another runs
// replaces any that still waits, and the GUI takes the answers out by polling (the worker
// never touches a widget). The worker keeps the search's memory of the files it has read.
class SearchWorker {
 public:
  using Hits = std::vector<SessionSearchHit>;

  explicit SearchWorker(std::size_t limit) : limit_(limit) {}
  // Waits for a search that is running.
  ~SearchWorker();
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  // Asks for the hits of `query` among the sessions in `dir`.
  void Request(const std::wstring& dir, const std::string& query);
  // The newest answer not taken yet, with the query it answers; false when there is none.
  bool Take(std::string& query, Hits& hits);
  // A question is waiting or being answered.
  bool Busy();

 private:
  void Run();

  const std::size_t limit_;
  SessionSearch search_;  // the worker thread's alone

  std::mutex mutex_;  // guards everything below but the thread
  std::condition_variable wake_;
  bool stop_ = false;
  bool asked_ = false;
  bool running_ = false;
  std::wstring dir_;
  std::string query_;
  bool answered_ = false;
  std::string answerQuery_;
  Hits answer_;

  std::thread thread_;  // started with the first question
};

}  // namespace ks
