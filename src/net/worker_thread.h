#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace ks {

// One job at a time on a thread of its own, with the flag that asks it to stop. The job
// reads the flag (and may set it itself, to end its exchange early); the owner's thread
// starts, stops and joins. Joined at the latest in the destructor, so an owner that keeps
// the fields the job touches declares this member after them (members go in reverse).
class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { Stop(); }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Stops and joins a job still running, then runs `job` on a new thread. IsRunning() is
  // true from here until `job` has returned.
  void Start(std::function<void()> job);

  // Asks the job to stop and returns at once.
  void RequestStop() { stop_ = true; }

  // Asks the job to stop and waits for it; a no-op when none was started.
  void Stop();

  bool IsRunning() const { return running_.load(); }
  bool StopRequested() const { return stop_.load(); }

  // The flag itself, for calls that take one (HttpPostStream).
  std::atomic<bool>& StopFlag() { return stop_; }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

}  // namespace ks
