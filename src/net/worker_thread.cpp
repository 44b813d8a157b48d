/*
 * Runs one job at a time, joining the old thread before launching another.
 */
#include "net/worker_thread.h"

#include <utility>

namespace ks {

void WorkerThread::Start(std::function<void()> job) {
  Stop();
  // Cleared only after the join, or the old job could miss its stop request.
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this, job = std::move(job)] {
    job();
    running_ = false;
  });
}

void WorkerThread::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

}  // namespace ks
