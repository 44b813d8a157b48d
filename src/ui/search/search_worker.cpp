/*
 * Answers search requests on one background thread, started by the first Request. A newer request
 * replaces one not yet begun, and a newer answer replaces one not yet taken. The mutex guards the
 * request, the answer and the flags, but is released while the search runs.
 */
#include "ui/search/search_worker.h"

#include <utility>

namespace ks {

SearchWorker::~SearchWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // Waits for a search already under way to finish.
  if (thread_.joinable()) thread_.join();
}

void SearchWorker::Request(const std::wstring& dir, const std::string& query) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dir_ = dir;
    query_ = query;
    asked_ = true;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

bool SearchWorker::Take(std::string& query, Hits& hits) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!answered_) return false;
  answered_ = false;
  query = std::move(answerQuery_);
  hits = std::move(answer_);
  return true;
}

bool SearchWorker::Busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_ || running_;
}

void SearchWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || asked_; });
    if (stop_) return;
    const std::wstring dir = dir_;
    const std::string query = query_;
    // Cleared before the search, so a request made meanwhile is kept for the next pass.
    asked_ = false;
    running_ = true;
    lock.unlock();
    Hits hits = search_.Search(dir, query, limit_);
    lock.lock();
    running_ = false;
    answerQuery_ = query;
    answer_ = std::move(hits);
    answered_ = true;
  }
}

}  // namespace ks
